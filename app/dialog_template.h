/*
 * Holds the main window's layout as compile-time data: caption, dialog font, control list, tab
 * order and control fonts. A control's rectangle is in dialog units and has to be scaled by the
 * dialog font's base units before use, while the font table is already in pixels. Controls name
 * their font by role, and the role is looked up in the font table. Control ids tie the layout to
 * the code that later sets texts or enables controls.
 */
#pragma once

#include <array>
#include <string_view>

#include "core/control_id.h"

namespace vantel {

// The main window as its dialog template describes it: sizes in dialog units, which the window
// converts with the base units of the dialog font.

inline constexpr std::string_view kWindowCaption = "Orvane K Series Vantel V1.28";
inline constexpr std::string_view kDialogFontFamily = "Myriad Pro";
// In points, unlike FontSpec::height, which is in pixels. The base units come from this font, so
// changing its family or size rescales the whole window and not just its text.
inline constexpr int kDialogFontPointSize = 9;

// A position and an extent, not two corners: the connection group {11, 9, 229, 29} spans 11 to 240
// across and 9 to 38 down. At a horizontal base unit of 7 pixels, the client width of 253 becomes
// 253 * 7 / 4 = 442.75, rounded to 443 pixels.
struct DialogRect {
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
};

// The client area.
inline constexpr DialogRect kDialogClient = {0, 0, 253, 319};

// A group box is only a frame drawn around its neighbours. It does not own them, so their
// rectangles are relative to the client area and not to the box.
enum class ControlKind { GroupBox, CheckBox, Static, PushButton, Edit, ProgressBar };

// How a static's text sits: a plain static wraps from the top left; a vertically centred one is
// a single line.
enum class TextPlacement { TopLeft, VCentred, Right, Centred };

// Dialog stands for the dialog's own font and has no entry in kFonts, so code that looks up a role
// must treat it separately. The other four roles each have one entry there.
enum class FontRole { Dialog, Frame, Button, Status, Text };

// One control of the window. The array below states its length: an entry too many does not
// compile, but one too few leaves a blank entry at the end, so change the count together with the
// list.
struct ControlTemplate {
    // Unique within the list, since later calls address a control by this id alone.
    ControlId id;
    ControlKind kind;
    // The initial text. It is empty for fields that are filled at run time, such as the device
    // model and versions.
    std::string_view text;
    // Rectangles may overlap: DeviceUi reaches down to 109 while DeviceDb starts at 102. The order
    // of the entries then decides which of the two lies on top, so reordering them can change what
    // is visible.
    DialogRect rect;
    FontRole font;
    // Left at the default by labels that may wrap, and by the kinds that are not statics or push
    // buttons.
    TextPlacement placement = TextPlacement::TopLeft;
};

// In template order, which is also the stacking order.
inline constexpr std::array<ControlTemplate, 28> kControls = {{
    {ControlId::ConnectionGroup,
     ControlKind::GroupBox,
     "Connection Status",
     {11, 9, 229, 29},
     FontRole::Frame},
    {ControlId::AutoConnect,
     ControlKind::CheckBox,
     "auto connect",
     {23, 22, 71, 10},
     FontRole::Frame},
    {ControlId::ConnectionStatus, ControlKind::Static, "", {132, 19, 90, 14}, FontRole::Status},
    {ControlId::DeviceGroup,
     ControlKind::GroupBox,
     "Current Version",
     {11, 46, 229, 82},
     FontRole::Frame},
    {ControlId::ReadVersion,
     ControlKind::PushButton,
     "Read Version",
     {22, 61, 80, 15},
     FontRole::Button,
     TextPlacement::Centred},
    {ControlId::DeviceModelLabel, ControlKind::Static, "Model:", {22, 81, 44, 15}, FontRole::Text},
    {ControlId::DeviceModel,
     ControlKind::Static,
     "",
     {67, 79, 51, 13},
     FontRole::Text,
     TextPlacement::VCentred},
    {ControlId::DeviceVersionLabel,
     ControlKind::Static,
     "Version(ui.dsp.gps,db):",
     {22, 94, 116, 13},
     FontRole::Text},
    {ControlId::DeviceUi,
     ControlKind::Static,
     "",
     {141, 89, 25, 20},
     FontRole::Text,
     TextPlacement::VCentred},
    {ControlId::DeviceDsp,
     ControlKind::Static,
     "",
     {166, 89, 24, 20},
     FontRole::Text,
     TextPlacement::VCentred},
    {ControlId::DeviceGps,
     ControlKind::Static,
     "",
     {191, 89, 26, 20},
     FontRole::Text,
     TextPlacement::VCentred},
    {ControlId::DeviceDb,
     ControlKind::Static,
     "",
     {143, 102, 87, 23},
     FontRole::Button,
     TextPlacement::VCentred},
    {ControlId::FileGroup,
     ControlKind::GroupBox,
     "Download File",
     {11, 135, 229, 82},
     FontRole::Frame},
    {ControlId::Open,
     ControlKind::PushButton,
     "Open",
     {22, 150, 80, 15},
     FontRole::Button,
     TextPlacement::Centred},
    {ControlId::FileName, ControlKind::Edit, "", {109, 150, 119, 14}, FontRole::Button},
    {ControlId::FileModelLabel, ControlKind::Static, "Model:", {22, 170, 43, 14}, FontRole::Text},
    {ControlId::FileModel,
     ControlKind::Static,
     "",
     {70, 167, 48, 15},
     FontRole::Text,
     TextPlacement::VCentred},
    {ControlId::FileVersionLabel,
     ControlKind::Static,
     "Version(ui.dsp.gps,db):",
     {22, 183, 114, 17},
     FontRole::Text},
    {ControlId::FileUi,
     ControlKind::Static,
     "",
     {141, 177, 22, 22},
     FontRole::Text,
     TextPlacement::VCentred},
    {ControlId::FileDsp,
     ControlKind::Static,
     "",
     {166, 177, 25, 22},
     FontRole::Text,
     TextPlacement::VCentred},
    {ControlId::FileGps,
     ControlKind::Static,
     "",
     {191, 177, 26, 22},
     FontRole::Text,
     TextPlacement::VCentred},
    {ControlId::FileDb,
     ControlKind::Static,
     "",
     {141, 192, 87, 23},
     FontRole::Button,
     TextPlacement::VCentred},
    {ControlId::DownloadFrame, ControlKind::GroupBox, "", {11, 221, 229, 66}, FontRole::Dialog},
    {ControlId::StartDownload,
     ControlKind::PushButton,
     "Start Download",
     {22, 235, 80, 15},
     FontRole::Button,
     TextPlacement::Centred},
    {ControlId::RecoveryMode,
     ControlKind::CheckBox,
     "Recovery Mode",
     {157, 237, 75, 9},
     FontRole::Frame},
    {ControlId::Progress, ControlKind::ProgressBar, "", {22, 257, 205, 12}, FontRole::Dialog},
    {ControlId::CurrentImageLabel,
     ControlKind::Static,
     "",
     {103, 271, 121, 8},
     FontRole::Frame,
     TextPlacement::Right},
    {ControlId::Close,
     ControlKind::PushButton,
     "Close",
     {160, 294, 80, 15},
     FontRole::Button,
     TextPlacement::Centred},
}};

// The only tab stops, in order.
inline constexpr std::array<ControlId, 7> kTabOrder = {
    ControlId::Open,        ControlId::FileName,    ControlId::StartDownload, ControlId::Close,
    ControlId::ReadVersion, ControlId::AutoConnect, ControlId::RecoveryMode,
};

// The four fonts: cell height and average character width in pixels, and weight (300 light,
// 900 heavy), created without a face name.
struct FontSpec {
    FontRole role;
    int height;
    int width;
    int weight;
};

// Found by role and not by position: FontRole starts with Dialog, so a role's numeric value is one
// more than its index here.
inline constexpr std::array<FontSpec, 4> kFonts = {{
    {FontRole::Frame, 14, 6, 300},
    {FontRole::Button, 14, 7, 300},
    {FontRole::Status, 23, 10, 900},
    {FontRole::Text, 16, 8, 300},
}};

}  // namespace vantel
