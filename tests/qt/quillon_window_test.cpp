/*
 * Checks the Qt window against the dialog template it is built from, then its behaviour under
 * keys, clicks and view calls. The conversion from dialog units to pixels is tested first, because
 * the expected place of each control is computed with it. The window tests then walk the
 * template's tables for kind, text, place, font and tab order. The last ones install handlers and
 * a file chooser in the window and observe which user actions reach them and which are held back.
 */
#include "app/qt/quillon_window.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <set>

#include "app/dialog_template.h"
#include "app/qt/dialog_units.h"
#include "app/qt/window_fonts.h"

namespace vantel::qt {
namespace {

// A string_view need not end in a zero, so the length is passed along.
QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

int Id(ControlId id) {
    return static_cast<int>(id);
}

// --- Dialog units -------------------------------------------------------------------------

struct MulDivCase {
    int a, b, c, expected;
};

TEST(DialogUnits, MulDivRoundsHalfAwayFromZero) {
    // 11*6/4 is 16.5 and gives 17, -16.5 gives -17, while 1*1/4 is 0.25 and gives 0.
    const MulDivCase cases[] = {
        {11, 6, 4, 17},   {9, 13, 8, 15}, {10, 6, 4, 15}, {1, 1, 2, 1},
        {-11, 6, 4, -17}, {0, 7, 3, 0},   {3, 1, 4, 1},   {1, 1, 4, 0},
    };
    for (const MulDivCase& c : cases) {
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
    }
}

// Horizontal units are quarters of the base width, vertical ones eighths of the base height.
// Scaling the width by itself would give 229*6/4 = 343.5, so 344, one pixel more than the 343
// between the converted edges.
TEST(DialogUnits, EachEdgeIsConvertedOnItsOwn) {
    // With base units 6 x 13: left 11 -> 17, right 240 -> 360; top 9 -> 15, bottom 38 -> 62.
    EXPECT_EQ(MapDialogRect({11, 9, 229, 29}, {6, 13}), QRect(17, 15, 343, 47));
    // Two controls that meet in dialog units meet in pixels.
    const QRect ui = MapDialogRect({141, 89, 25, 20}, {7, 15});
    const QRect dsp = MapDialogRect({166, 89, 24, 20}, {7, 15});
    // The shared edge is 166*7/4 = 290.5, so 291. QRect::right() is the last pixel inside, 290,
    // hence the + 1.
    EXPECT_EQ(ui.right() + 1, dsp.left());
}

// --- The window as built ------------------------------------------------------------------

class Window : public ::testing::Test {
  protected:
    QuillonWindow window;
};

TEST_F(Window, HasTheCaptionIconAndFixedSizeOfTheTemplate) {
    EXPECT_EQ(window.windowTitle(), Q(kWindowCaption));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    const QSize client = MapDialogRect(kDialogClient, window.DialogBaseUnits()).size();
    EXPECT_EQ(window.minimumSize(), client);
    EXPECT_EQ(window.maximumSize(), client);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);

    const QList<QSize> sizes = window.windowIcon().availableSizes();
    for (const int side : {16, 32, 48}) {
        EXPECT_TRUE(sizes.contains(QSize(side, side))) << side;
    }
    // Base units of a 9 point face at 96 dpi are a few pixels wide and about a line high.
    const BaseUnits units = window.DialogBaseUnits();
    EXPECT_GE(units.x, 4);
    EXPECT_LE(units.x, 10);
    EXPECT_GE(units.y, 10);
    EXPECT_LE(units.y, 20);
}

TEST_F(Window, HasEveryControlOfTheTemplateWithItsKindTextAndPlace) {
    const QRect client(QPoint(0, 0), window.size());
    for (const ControlTemplate& t : kControls) {
        SCOPED_TRACE(Id(t.id));
        QWidget* control = window.Control(t.id);
        ASSERT_NE(control, nullptr);
        // geometry() is relative to the parent, so the next two checks depend on this one.
        EXPECT_EQ(control->parentWidget(), &window);
        EXPECT_EQ(control->geometry(), MapDialogRect(t.rect, window.DialogBaseUnits()));
        EXPECT_TRUE(client.contains(control->geometry()));
        switch (t.kind) {
            case ControlKind::GroupBox:
                // The cast gives null for another kind of widget; ASSERT stops the test before the
                // next line uses it.
                ASSERT_NE(qobject_cast<QGroupBox*>(control), nullptr);
                EXPECT_EQ(qobject_cast<QGroupBox*>(control)->title(), Q(t.text));
                break;
            case ControlKind::CheckBox:
                ASSERT_NE(qobject_cast<QCheckBox*>(control), nullptr);
                EXPECT_EQ(qobject_cast<QCheckBox*>(control)->text(), Q(t.text));
                EXPECT_FALSE(qobject_cast<QCheckBox*>(control)->isChecked());
                break;
            case ControlKind::PushButton: {
                auto* button = qobject_cast<QPushButton*>(control);
                ASSERT_NE(button, nullptr);
                EXPECT_EQ(button->text(), Q(t.text));
                // In a QDialog a push button is autoDefault unless told otherwise, and Enter could
                // then click it.
                EXPECT_FALSE(button->autoDefault());
                EXPECT_FALSE(button->isDefault());
                break;
            }
            case ControlKind::Static:
                ASSERT_NE(qobject_cast<QLabel*>(control), nullptr);
                EXPECT_EQ(qobject_cast<QLabel*>(control)->text(), Q(t.text));
                break;
            case ControlKind::Edit:
                ASSERT_NE(qobject_cast<QLineEdit*>(control), nullptr);
                EXPECT_TRUE(qobject_cast<QLineEdit*>(control)->isReadOnly());
                EXPECT_TRUE(qobject_cast<QLineEdit*>(control)->text().isEmpty());
                break;
            case ControlKind::ProgressBar:
                ASSERT_NE(qobject_cast<QProgressBar*>(control), nullptr);
                EXPECT_FALSE(qobject_cast<QProgressBar*>(control)->isTextVisible());
                break;
        }
    }
    // With each template control found above, equal counts mean that the window has no further
    // direct child.
    EXPECT_EQ(window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(),
              static_cast<qsizetype>(kControls.size()));
}

TEST_F(Window, GivesEachControlTheFontOfItsRole) {
    const QFont dialogFont = DialogFont();
    for (const ControlTemplate& t : kControls) {
        SCOPED_TRACE(Id(t.id));
        const QFont font = window.Control(t.id)->font();
        if (t.font == FontRole::Dialog) {
            EXPECT_EQ(font.family(), dialogFont.family());
            EXPECT_EQ(font.pointSize(), kDialogFontPointSize);
            continue;
        }
        const auto contents = std::find_if(kFonts.begin(), kFonts.end(),
                                           [&](const FontSpec& f) { return f.role == t.font; });
        ASSERT_NE(contents, kFonts.end());
        const QFontMetrics metrics(font);
        // The font's height may fall up to 2 pixels short of the specified one but not exceed it:
        // for a height of 20, 18 to 20 pass.
        EXPECT_LE(metrics.ascent() + metrics.descent(), contents->height);
        EXPECT_GE(metrics.ascent() + metrics.descent(), contents->height - 2);
        EXPECT_NEAR(metrics.averageCharWidth(), contents->width, 1);
        EXPECT_EQ(font.weight(), contents->weight);
    }
}

TEST_F(Window, TabsThroughItsSevenStopsInOrder) {
    window.show();
    // The focus checks need the window on screen first; until then focusWidget() may be null.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    std::set<QWidget*> stops;
    for (const ControlId id : kTabOrder) {
        stops.insert(window.Control(id));
    }
    for (const ControlTemplate& t : kControls) {
        QWidget* control = window.Control(t.id);
        // Checked both ways: a control in the tab order takes Tab focus, and one outside it does
        // not.
        EXPECT_EQ((control->focusPolicy() & Qt::TabFocus) != 0, stops.count(control) == 1)
            << Id(t.id);
    }
    EXPECT_EQ(QApplication::focusWidget(), window.Control(ControlId::Open));
    for (size_t k = 1; k <= kTabOrder.size(); ++k) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // k runs up to the size, so the last Tab must wrap round: with 7 stops, 7 % 7 is 0, the
        // first stop again.
        EXPECT_EQ(QApplication::focusWidget(), window.Control(kTabOrder[k % kTabOrder.size()]))
            << k;
    }
}

TEST_F(Window, EnterAndEscapeDoNothingAnywhere) {
    int clicks = 0;
    // Handlers and file chooser share one counter, so a single check at the end covers them.
    // Designated initialisers must follow the order in which the members are declared.
    window.SetHandlers({.readVersion = [&] { ++clicks; },
                        .startDownload = [&] { ++clicks; },
                        .open = [&](const std::string&) { ++clicks; },
                        .autoConnect = [&] { ++clicks; },
                        .close = [&] { ++clicks; }});
    window.SetFileChooser([&]() -> std::optional<std::string> {
        ++clicks;
        return std::nullopt;
    });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const ControlId id : kTabOrder) {
        QWidget* control = window.Control(id);
        control->setFocus();
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            QTest::keyClick(control, key);
            // Sent to the window as well, since a key that a control ignores goes on to its
            // parent, where QDialog would act on it.
            QTest::keyClick(&window, key);
        }
    }
    // The telling check: Escape's usual reject() would hide the dialog, while its result,
    // Rejected, is 0 just like the untouched one below.
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.result(), 0);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(qobject_cast<QCheckBox*>(window.Control(ControlId::AutoConnect))->isChecked());
}

TEST_F(Window, TheCloseBoxDoesNothingWhileTheCloseItemIsGreyed) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.EnableCloseMenuItem(false);
    // close() returns whether the window did close; a refused close must leave it visible.
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    window.EnableCloseMenuItem(true);
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Rejected);
}

TEST_F(Window, CarriesOutTheViewOperationsOnTheControls) {
    window.SetText(ControlId::ConnectionStatus, "Searching....");
    window.SetInt(ControlId::DeviceUi, -12);
    window.SetText(ControlId::FileName, "pkg.bin");
    window.Enable(ControlId::StartDownload, false);
    window.SetChecked(ControlId::RecoveryMode, true);
    // Both values exceed the largest 32 bit int, 2147483647, while QProgressBar counts in int.
    window.SetProgressRange(4000000000U);
    window.SetProgressPos(3000000000U);

    EXPECT_EQ(qobject_cast<QLabel*>(window.Control(ControlId::ConnectionStatus))->text(),
              "Searching....");
    EXPECT_EQ(qobject_cast<QLabel*>(window.Control(ControlId::DeviceUi))->text(), "-12");
    EXPECT_EQ(qobject_cast<QLineEdit*>(window.Control(ControlId::FileName))->text(), "pkg.bin");
    EXPECT_FALSE(window.Control(ControlId::StartDownload)->isEnabled());
    EXPECT_TRUE(window.IsChecked(ControlId::RecoveryMode));
    EXPECT_FALSE(window.IsChecked(ControlId::AutoConnect));
    // A range beyond int is scaled, keeping the proportion.
    auto* bar = qobject_cast<QProgressBar*>(window.Control(ControlId::Progress));
    // 3000000000 of 4000000000 is 0.75. The ratio is compared because value and maximum each
    // depend on the scale chosen.
    EXPECT_NEAR(static_cast<double>(bar->value()) / bar->maximum(), 0.75, 0.001);

    int readVersionClicks = 0;
    window.SetHandlers({.readVersion = [&] { ++readVersionClicks; }});
    window.ClickReadVersion();  // delivered even while the button is disabled
    window.Enable(ControlId::ReadVersion, false);
    window.ClickReadVersion();
    // One call before the button was disabled and one after.
    EXPECT_EQ(readVersionClicks, 2);

    // Comes last in this test, because SetText has no effect once closing has begun.
    window.BeginClosing();
    window.SetText(ControlId::ConnectionStatus, "after");
    EXPECT_EQ(qobject_cast<QLabel*>(window.Control(ControlId::ConnectionStatus))->text(),
              "Searching....");
}

TEST_F(Window, OpenHandsTheChosenPathOnAndNothingOnCancel) {
    std::vector<std::string> opened;
    std::optional<std::string> choice = "/data/pkg.bin";
    window.SetHandlers({.open = [&](const std::string& path) { opened.push_back(path); }});
    window.SetFileChooser([&] { return choice; });
    qobject_cast<QPushButton*>(window.Control(ControlId::Open))->click();
    // The chooser captures choice by reference, so the second click gets no path, as on a cancel,
    // and must add nothing to opened.
    choice.reset();
    qobject_cast<QPushButton*>(window.Control(ControlId::Open))->click();
    EXPECT_EQ(opened, std::vector<std::string>{"/data/pkg.bin"});
}

}  // namespace
}  // namespace vantel::qt
