// Every text of the speed test's main routine and scene, built once before the program starts.
#pragma once
#include "core/rt_string.h"

namespace st {

// Properties of widgets and of the dialog.
extern const LiteralView kEmpty;
extern const LiteralView kMoveable;
extern const LiteralView kScaleable;
extern const LiteralView kText;
extern const LiteralView kSelect;
extern const LiteralView kClicked;
extern const LiteralView kMinVal;
extern const LiteralView kMaxVal;
extern const LiteralView kStep;

// The dialog's title and its tab pages.
extern const LiteralView kTitle;
extern const LiteralView kPages;

// Widget ids, in the order of creation.
extern const LiteralView kIdTab;
extern const LiteralView kIdF;
extern const LiteralView kIdFps;
extern const LiteralView kIdA;
extern const LiteralView kIdAmount;
extern const LiteralView kIdA2;
extern const LiteralView kIdSt;
extern const LiteralView kIdScale;
extern const LiteralView kIdAxis;
extern const LiteralView kIdSm;
extern const LiteralView kIdRoc;
extern const LiteralView kIdCam;
extern const LiteralView kIdCullm;
extern const LiteralView kIdNorm;
extern const LiteralView kIdSurf;
extern const LiteralView kIdD1;
extern const LiteralView kIdMdist;
extern const LiteralView kIdD1a;
extern const LiteralView kIdA3;
extern const LiteralView kIdAng;
extern const LiteralView kIdA3a;
extern const LiteralView kIdZ;
extern const LiteralView kIdFType;
extern const LiteralView kIdD2;
extern const LiteralView kIdFDensity;
extern const LiteralView kIdD2a;
extern const LiteralView kIdD3;
extern const LiteralView kIdFNear;
extern const LiteralView kIdD3a;
extern const LiteralView kIdD4;
extern const LiteralView kIdFFar;
extern const LiteralView kIdD4a;
extern const LiteralView kIdLight;
extern const LiteralView kIdD5;
extern const LiteralView kIdSpotCutoff;
extern const LiteralView kIdRol;
extern const LiteralView kIdLightX;
extern const LiteralView kIdLightY;
extern const LiteralView kIdLightZ;
extern const LiteralView kIdLightDX;
extern const LiteralView kIdLightDY;
extern const LiteralView kIdLightDZ;
extern const LiteralView kIdCameraX;
extern const LiteralView kIdCameraY;
extern const LiteralView kIdCameraZ;
extern const LiteralView kIdCameraDX;
extern const LiteralView kIdCameraDY;
extern const LiteralView kIdCameraDZ;

// Captions and items.
extern const LiteralView kFpsCaption;
extern const LiteralView kZeroCaption;
extern const LiteralView kAmountCaption;
extern const LiteralView kScrollTexture;
extern const LiteralView kScaleObjects;
extern const LiteralView kShowAxis;
extern const LiteralView kSphereMap;
extern const LiteralView kRotateCamera;
extern const LiteralView kCameras;
extern const LiteralView kDistCaption;
extern const LiteralView kFovCaption;
extern const LiteralView kZBuffer;
extern const LiteralView kFogItems;
extern const LiteralView kFogDensity;
extern const LiteralView kFogNear;
extern const LiteralView kFogFar;
extern const LiteralView kLightItems;
extern const LiteralView kSpotCutoff;
extern const LiteralView kRotateLight;

// The caption and name tables.
extern const LiteralView kCullCaptions[3];
extern const LiteralView kNormalCaptions[3];
extern const LiteralView kMeshNames[12];
extern const LiteralView kTextureNames[12];

// Media files of the set-up.
extern const LiteralView kFontFile;
extern const LiteralView kFloorFile;
extern const LiteralView kSkyboxFile;
extern const LiteralView kFloorTexture;
extern const LiteralView kObjectBumpMap;
extern const LiteralView kFloorBumpMap;
extern const LiteralView kBumpFloorTexture;
extern const LiteralView kSkyboxTexture;

// The test object's files: "Media/" + name + ".png" or ".kzd"; the empty name empties a slot.
extern const LiteralView kMediaFolder;
extern const LiteralView kMediaFolderMesh;
extern const LiteralView kPngSuffix;
extern const LiteralView kKzdSuffix;
extern const LiteralView kNoFile;

}  // namespace st

// The first step of the main routine: the widget library's caret colour becomes 0.
void init_global_values();
