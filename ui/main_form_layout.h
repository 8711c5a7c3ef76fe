#pragma once
// The main window's layout in one place: geometry (pixels at 96 dots per
// inch), fonts, colours and texts.

#include <string>

#include "app/settings.h"
#include "ui/controls.h"

struct TColour {
  int Red = 0;
  int Green = 0;
  int Blue = 0;
};

struct TFontDesign {
  int PixelHeight = 11;
  bool Bold = false;
  TColour Colour;
};

namespace main_form_layout {

inline constexpr const char* kCaption = "  KORVEL-35 Plexaro";
inline constexpr int kClientWidth = 378;
inline constexpr int kClientHeight = 208;

// The design font and the family that stands in for it.
inline constexpr const char* kFontFamily = "Liberation Sans";
inline constexpr TColour kWindowText{0, 0, 0};
inline constexpr TColour kNavy{0, 0, 128};
inline constexpr TColour kPurple{128, 0, 128};
inline constexpr TFontDesign kWindowFont{11, false, kWindowText};
inline constexpr TFontDesign kInformationFont{12, true, kNavy};
inline constexpr TFontDesign kNoticeFont{12, true, kPurple};
inline constexpr TFontDesign kStatusFont{11, true, kNavy};

inline constexpr TBounds kPanel1{0, 0, 378, 208};
inline constexpr TBounds kPanel2{13, 13, 348, 60};
inline constexpr TBounds kLabel1{7, 7, 278, 13};
inline constexpr TBounds kLabel2{7, 23, 278, 13};
inline constexpr TBounds kLabel3{7, 39, 171, 13};
inline constexpr TBounds kOK{257, 91, 60, 20};
inline constexpr TBounds kAfbryd{255, 139, 61, 20};
inline constexpr TBounds kPStatus{1, 186, 376, 21};
inline constexpr TBounds kPBar{208, 2, 157, 12};

inline const std::string kLabel1Text = std::string("Plexaro35 downloades fra ") + kMakerWebHost;
inline constexpr const char* kLabel2Text = "Flyt følgende objekt til KORVEL programmappen:";
inline constexpr const char* kLabel3Text = "           Plexaro35.exe";
inline constexpr const char* kOKCaption = "Start";
inline constexpr const char* kAfbrydCaption = "Afbryd";
// The bar shows no text of its own; this is its name to a screen reader.
inline constexpr const char* kPBarName = "Fremdrift";

}  // namespace main_form_layout
