// A fresh shell per test: its own temporary folder (and error log), message boxes and ends
// recorded, every process-wide state of the shell reset before and after.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/error_state.h"
#include "platform/window.h"
#include "tests/support/child_process.h"

class OpenGLVantrel;
class InputDevices;

namespace shelltest {

// The three ways a program reads the mouse: the pointer shown (the cursor and the buttons' key
// states), hidden with the mouse device (its relative motion), and hidden without one (the
// cursor put back in the middle of the window at every read).
enum class PointerMode { Shown, HiddenDevice, HiddenRecentred };
inline constexpr PointerMode kPointerModes[] = {PointerMode::Shown, PointerMode::HiddenDevice,
                                                PointerMode::HiddenRecentred};
const char* NameOf(PointerMode mode);

struct Box {
  plat::Hwnd owner;
  std::string text, caption;
  unsigned type;
};

class ShellFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A display engine made the way the start-up makes it (60 frames per second), held by the
  // shell's owner; one made before is deleted first.
  OpenGLVantrel* MakeEngine(int width = 640, int height = 480, int multisample = 0);
  // The input object made for the main window as the start-up makes it, held likewise.
  InputDevices* MakeInput(bool hideMouse = false);
  // A fresh input object read in the pointer mode, with nothing of the input before it left.
  InputDevices* MakeInputIn(PointerMode mode);
  std::string Log() const;
  void ClearLog() const;
  std::vector<Box>& Boxes();
  int Ends() const;
  EndKind LastEnd() const;

  std::string dir_;

 private:
  std::unique_ptr<testsupport::TempFolderAsTmpdir> tmp_;
  std::string oldCwd_;
};

}  // namespace shelltest
