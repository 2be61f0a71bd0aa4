// A loaded form on Qt: the design reaches the widgets, Qt's clicks reach the handlers, and the
// window's title follows the caption, the border style and the application's title. What
// loading does by itself is tested against the fake widgetset (ComponentsLoadTest.cpp).

#include "tests/unit/LayerTestSupport.h"
#include "tests/unit/TestForms.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

QString Q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Beyond what every widgetset's controls show (FormContractTest.cpp): the window's frame and title,
// and Qt's classes for the controls.
TEST(FormLoad, ShownFormCarriesTheDesignToItsWidgets)
{
    const auto form = Load<TLoadForm>();
    ShowAndWait(*form);

    QWidget* window = QtWidget(*form);
    // The design's bounds are the outer frame. Where the platform offers no frame extents
    // before the first show (offscreen, Wayland), the client goes to Left and Top.
    EXPECT_EQ(window->frameGeometry().size(), QSize(400, 300));
    EXPECT_TRUE(window->frameGeometry().topLeft() == QPoint(120, 80)
        || window->geometry().topLeft() == QPoint(120, 80))
        << "frame at " << window->frameGeometry().x() << "," << window->frameGeometry().y();
    EXPECT_EQ(window->windowTitle(), Q("Проверка монитора"));

    EXPECT_NE(qobject_cast<QLabel*>(QtWidget(*form->Label1)), nullptr);
    EXPECT_NE(QtWidget(*form->Label2), nullptr);
    EXPECT_NE(qobject_cast<QPushButton*>(QtWidget(*form->Button1)), nullptr);
}

// Clicks as Qt delivers them: the button's clicked signal and a mouse click both reach the
// handler the design names, once each.
TEST(FormLoad, QtClicksReachTheHandlerTheDesignNames)
{
    const auto form = Load<TLoadForm>();
    const auto other = Load<TLoadForm>();
    ShowAndWait(*form);
    auto* button = qobject_cast<QPushButton*>(QtWidget(*form->Button1));
    ASSERT_NE(button, nullptr);

    button->click();
    QTest::mouseClick(button, Qt::LeftButton);
    const std::vector<TObject*> twoClicks(2, form->Button1);
    EXPECT_EQ(form->clickSenders, twoClicks);
    EXPECT_TRUE(other->clickSenders.empty()) << "each form's handlers are bound to that form";
}

TEST(FormLoad, BorderlessWindowGoesByTheApplicationTitle)
{
    const auto form = Load<TLoadForm>();
    ShowAndWait(*form);
    Application->Title = "Битые пиксели";

    EXPECT_EQ(QtWidget(*form)->windowTitle(), Q("Проверка монитора"));
    EXPECT_EQ(QtWidget(*form)->windowIconText(), Q("Битые пиксели"));
    // Nothing draws the caption of a window without a title bar.
    form->BorderStyle = bsNone;
    EXPECT_EQ(QtWidget(*form)->windowTitle(), Q("Битые пиксели"));
    form->BorderStyle = bsSingle;
    EXPECT_EQ(QtWidget(*form)->windowTitle(), Q("Проверка монитора"));

    Application->Title = "";
}

} // namespace

void AddLoadTestDesigns()
{
    Application->AddDesign("LoadForm.dfm", LoadFormDesign);
}
