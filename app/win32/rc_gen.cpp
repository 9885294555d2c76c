// Writes dialog template 102 as resource script text from the window's one table, so the native
// dialog and the Qt window cannot drift apart. Built and run on the build machine.
#include <iostream>
#include <string>
#include <string_view>

#include "app/dialog_template.h"

namespace {

using vantel::ControlId;
using vantel::ControlKind;
using vantel::ControlTemplate;
using vantel::TextPlacement;

bool IsTabStop(ControlId id) {
    for (ControlId stop : vantel::kTabOrder) {
        if (stop == id) {
            return true;
        }
    }
    return false;
}

// The window class and the styles of a control of that kind, placed that way.
std::string ClassAndStyle(const ControlTemplate& c) {
    std::string style;
    switch (c.kind) {
        case ControlKind::GroupBox:
            return "\"Button\", BS_GROUPBOX";
        case ControlKind::CheckBox:
            return "\"Button\", BS_AUTOCHECKBOX";
        case ControlKind::PushButton:
            return c.placement == TextPlacement::Centred
                       ? "\"Button\", BS_PUSHBUTTON | BS_CENTER | "
                         "BS_VCENTER"
                       : "\"Button\", BS_PUSHBUTTON";
        case ControlKind::Edit:
            return "\"Edit\", ES_LEFT | ES_AUTOHSCROLL | ES_READONLY | WS_BORDER";
        case ControlKind::ProgressBar:
            return "\"msctls_progress32\", PBS_SMOOTH | WS_BORDER";
        case ControlKind::Static:
            break;
    }
    switch (c.placement) {
        case TextPlacement::VCentred:
            return "\"Static\", SS_LEFT | SS_CENTERIMAGE";
        case TextPlacement::Right:
            return "\"Static\", SS_RIGHT";
        case TextPlacement::Centred:
            return "\"Static\", SS_CENTER";
        case TextPlacement::TopLeft:
            break;
    }
    return "\"Static\", SS_LEFT";
}

void WriteControl(const ControlTemplate& c) {
    std::cout << "    CONTROL \"" << c.text << "\", " << static_cast<int>(c.id) << ", "
              << ClassAndStyle(c) << " | WS_VISIBLE | WS_CHILD"
              << (IsTabStop(c.id) ? " | WS_TABSTOP" : "") << ", " << c.rect.x << ", " << c.rect.y
              << ", " << c.rect.cx << ", " << c.rect.cy << "\n";
}

}  // namespace

int main() {
    const auto& client = vantel::kDialogClient;
    // The template gives no position: DS_CENTER opens the window centred on its screen.
    std::cout << "// Generated from app/dialog_template.h by rc_gen; do not edit.\n"
              << "102 DIALOGEX 0, 0, " << client.cx << ", " << client.cy << "\n"
              << "STYLE DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | "
                 "WS_SYSMENU | WS_MINIMIZEBOX\n"
              << "EXSTYLE WS_EX_APPWINDOW\n"
              << "CAPTION \"" << vantel::kWindowCaption << "\"\n"
              << "FONT " << vantel::kDialogFontPointSize << ", \"" << vantel::kDialogFontFamily
              << "\", 400, 0, 0x0\n"
              << "BEGIN\n";
    // Tab order is template order: the tab stops first, in their order (which also puts the
    // buttons above the group boxes that frame them), then the rest as the table has them.
    for (ControlId stop : vantel::kTabOrder) {
        for (const ControlTemplate& c : vantel::kControls) {
            if (c.id == stop) {
                WriteControl(c);
            }
        }
    }
    for (const ControlTemplate& c : vantel::kControls) {
        if (!IsTabStop(c.id)) {
            WriteControl(c);
        }
    }
    std::cout << "END\n";
    return 0;
}
