/*
 * Holds every literal the speed test passes to the dialog and the loaders: property names, widget
 * ids, captions, mesh and texture names and media paths, plus init_global_values, which set-up
 * calls first. Widgets are addressed by these id strings in KZgui_get and KZgui_set, so an id must
 * match letter for letter the one listed in kPages.
 */
#include "speedtest/texts.h"

#include "kzgui/records.h"

namespace st {

const LiteralView kEmpty = "";
const LiteralView kMoveable = "MOVEABLE";
const LiteralView kScaleable = "SCALEABLE";
const LiteralView kText = "TEXT";
const LiteralView kTitle = "Tolvarine";
const LiteralView kIdTab = "tab";
// Pages are separated by '|'; each starts with its tab title, followed by the comma-separated ids
// of its widgets, in the same order BuildDialog adds them.
const LiteralView kPages =
    "FPS,f,fps,a,amount,a2,st,scale,axis,sm,roc|Cam,cam,cullm,norm,surf,d1,mdist,d1a,a3,ang,a3a|"
    "Z,z|Fog,fType,d2,fDensity,d2a,d3,fNear,d3a,d4,fFar,d4a|Light,light,d5,spotcutoff,rol|"
    "Light Pos,lightX,lightY,lightZ,lightDX,lightDY,lightDZ|"
    "Camera Pos,cameraX,cameraY,cameraZ,cameraDX,cameraDY,cameraDZ";
const LiteralView kIdF = "f";
const LiteralView kFpsCaption = "FPS :";
const LiteralView kIdFps = "fps";
const LiteralView kZeroCaption = "0";
const LiteralView kIdA = "a";
const LiteralView kAmountCaption = "Amount :";
const LiteralView kIdAmount = "amount";
const LiteralView kMinVal = "MINVAL";
const LiteralView kMaxVal = "MAXVAL";
const LiteralView kIdA2 = "a2";
const LiteralView kIdSt = "st";
const LiteralView kScrollTexture = " Scroll Texture";
const LiteralView kSelect = "SELECT";
const LiteralView kIdScale = "scale";
const LiteralView kScaleObjects = " Scale Objects";
const LiteralView kIdAxis = "axis";
const LiteralView kShowAxis = " Show axis";
const LiteralView kIdSm = "sm";
const LiteralView kSphereMap = " Sphere map";
const LiteralView kIdRoc = "roc";
const LiteralView kRotateCamera = " Rotate Camera";
const LiteralView kIdCam = "cam";
// Follows the camera count in the button's caption, hence the leading blank.
const LiteralView kCameras = " Camera(s)";
const LiteralView kIdCullm = "cullm";
const LiteralView kIdNorm = "norm";
const LiteralView kIdSurf = "surf";
const LiteralView kIdD1 = "d1";
const LiteralView kDistCaption = "Dist :";
const LiteralView kIdMdist = "mdist";
const LiteralView kStep = "STEP";
const LiteralView kIdD1a = "d1a";
const LiteralView kIdA3 = "a3";
const LiteralView kFovCaption = "FOV :";
const LiteralView kIdAng = "ang";
const LiteralView kIdA3a = "a3a";
const LiteralView kIdZ = "z";
const LiteralView kZBuffer = " Z Buffer";
const LiteralView kIdFType = "fType";
// Item order sets the selection index: 0 None, 1 Exponential, 2 Linear, the values
// draw_camera_view reads as fogType.
const LiteralView kFogItems = "None|Exponential|Linear";
const LiteralView kIdD2 = "d2";
const LiteralView kFogDensity = "Fog Density :";
const LiteralView kIdFDensity = "fDensity";
const LiteralView kIdD2a = "d2a";
const LiteralView kIdD3 = "d3";
const LiteralView kFogNear = "Fog Near :";
const LiteralView kIdFNear = "fNear";
const LiteralView kIdD3a = "d3a";
const LiteralView kIdD4 = "d4";
const LiteralView kFogFar = "Fog Far :";
const LiteralView kIdFFar = "fFar";
const LiteralView kIdD4a = "d4a";
const LiteralView kIdLight = "light";
// Index order matches LightSettings::mode 0 to 5 and SetUpLight's cases.
const LiteralView kLightItems = "Ambient Light|Spot Light|Bump Map|Cell Shading|Shadows|Off";
const LiteralView kIdD5 = "d5";
const LiteralView kSpotCutoff = "Spot cutoff :";
const LiteralView kIdSpotCutoff = "spotcutoff";
const LiteralView kIdRol = "rol";
const LiteralView kRotateLight = " Rotate Light";
const LiteralView kIdLightX = "lightX";
const LiteralView kIdLightY = "lightY";
const LiteralView kIdLightZ = "lightZ";
const LiteralView kIdLightDX = "lightDX";
const LiteralView kIdLightDY = "lightDY";
const LiteralView kIdLightDZ = "lightDZ";
const LiteralView kIdCameraX = "cameraX";
const LiteralView kIdCameraY = "cameraY";
const LiteralView kIdCameraZ = "cameraZ";
const LiteralView kIdCameraDX = "cameraDX";
const LiteralView kIdCameraDY = "cameraDY";
const LiteralView kIdCameraDZ = "cameraDZ";
const LiteralView kClicked = "CLICKED";

// Indexed by the cull mode and the normal mode, each cycling 0 to 2 in HandleEvent.
const LiteralView kCullCaptions[3] = {"F+B", "B", "F"};
const LiteralView kNormalCaptions[3] = {"N", "F", "S"};
// Mesh and texture names are paired by index: test object i loads mesh i and texture i, which
// load_test_object wraps in the media folder and suffixes. Both tables must hold 12 entries, as
// FillTable copies 12 of each.
const LiteralView kMeshNames[12] = {"100Surfaces",  "225Surfaces",  "400Surfaces", "625Surfaces",
                                    "900Surfaces",  "1225Surfaces", "1600Surfaces",
                                    "2025Surfaces", "Cubes",        "sphere",      "BumpSphere",
                                    "greeble"};
const LiteralView kTextureNames[12] = {"1", "2", "3", "4", "5", "6", "7", "8", "asteroid_512",
                                       "reflect", "Texture1", "2"};

// Fixed media loaded once by set_up_speed_test into the slots chosen there.
const LiteralView kFontFile = "Media/smalfont.png";
const LiteralView kFloorFile = "Media/Floor.kzd";
const LiteralView kSkyboxFile = "Media/Skybox.kzd";
const LiteralView kFloorTexture = "Media/icon-128x128.png";
const LiteralView kObjectBumpMap = "Media/Bump Map.png1";
const LiteralView kFloorBumpMap = "Media/Bump Map.png2";
const LiteralView kBumpFloorTexture = "Media/Texture2.png";
const LiteralView kSkyboxTexture = "Media/Skybox.png";

const LiteralView kMediaFolder = "Media/";
const LiteralView kPngSuffix = ".png";
const LiteralView kMediaFolderMesh = "Media/";
const LiteralView kKzdSuffix = ".kzd";
const LiteralView kNoFile = "";

}  // namespace st

// Called first by set_up_speed_test, before any widget is built.
void init_global_values() { KZgui.caretColour = 0; }
