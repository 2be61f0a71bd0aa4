// Loading a form from its design description: fields and handlers bound by name, properties
// reaching both the controls and their widgets, and every mismatch reported with its file and
// line.

#include "tests/unit/LayerTestSupport.h"
#include "vcl/Design.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

#include <QFont>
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

// A form with every kind of property, field and handler the designs of the program use.
const std::string LoadFormDesign = std::string() + //
    "object LoadForm: TLoadForm\n"
    "  Left = 120\n"
    "  Top = 80\n"
    "  Width = 400\n"
    "  Height = 300\n"
    "  Caption = 'Проверка монитора'\n"
    "  Color = $00F0CAA6\n"
    "  Font.Charset = RUSSIAN_CHARSET\n"
    "  Font.Color = clWindowText\n"
    "  Font.Height = -13\n"
    "  Font.Name = 'MS Sans Serif'\n"
    "  Font.Style = []\n"
    "  OldCreateOrder = True\n"
    "  PixelsPerInch = 120\n"
    "  TextHeight = 16\n"
    "  OnCreate = FormCreate\n"
    "  OnKeyDown = FormKeyDown\n"
    "  OnCloseQuery = FormCloseQuery\n"
    "  object Label1: TLabel\n"
    "    Left = 8\n"
    "    Top = 8\n"
    "    Width = 384\n"
    "    Height = 58\n"
    "    Caption = 'Стрелочками влево и вправо меняйте цвет экрана'\n"
    "    Font.Height = -24\n"
    "    Font.Style = [fsBold, fsItalic]\n"
    "    ParentFont = False\n"
    "    WordWrap = True\n"
    "  end\n"
    "  object Label2: TLabel\n"
    "    Left = 8\n"
    "    Top = 72\n"
    "    Width = 200\n"
    "    Height = 16\n"
    "    Caption = 'hidden'\n"
    "    Visible = False\n"
    "  end\n"
    + ContinueButtonDesign(150, 250) + "end\n";

class TLoadForm : public TForm {
public:
    using TForm::TForm;

    TLabel* Label1 {};
    TLabel* Label2 {};
    TButton* Button1 {};

    int creates = 0;
    std::string captionSeenOnCreate;
    std::vector<TObject*> clickSenders;
    std::vector<std::pair<WORD, TShiftState>> keys;
    bool allowClose = true;

    void FormCreate(TObject*)
    {
        ++creates;
        if (Label1)
            captionSeenOnCreate = Label1->Caption;
    }
    void Button1Click(TObject* Sender) { clickSenders.push_back(Sender); }
    void FormKeyDown(TObject*, WORD& Key, TShiftState Shift) { keys.emplace_back(Key, Shift); }
    void FormCloseQuery(TObject*, bool& CanClose) { CanClose = allowClose; }

    void Publish(TPublished& p) override
    {
        p.Field("Label1", Label1);
        p.Field("Label2", Label2);
        p.Field("Button1", Button1);
        p.Handler("FormCreate", this, &TLoadForm::FormCreate);
        p.Handler("Button1Click", this, &TLoadForm::Button1Click);
        p.Handler("FormKeyDown", this, &TLoadForm::FormKeyDown);
        p.Handler("FormCloseQuery", this, &TLoadForm::FormCloseQuery);
    }
};

const char* const StateFormDesign = //
    "object StateForm: TStateForm\n"
    "  BorderStyle = bsToolWindow\n"
    "  WindowState = wsMinimized\n"
    "  DefaultMonitor = dmMainForm\n"
    "end\n";

class TStateForm : public TForm {
public:
    using TForm::TForm;
};

class TOrphanForm : public TForm {
public:
    using TForm::TForm;
};

QString Q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

TEST(FormLoad, FillsEachPublishedFieldWithTheObjectOfItsName)
{
    const auto form = Load<TLoadForm>();

    EXPECT_EQ(form->Name(), "LoadForm");
    ASSERT_NE(form->Label1, nullptr);
    ASSERT_NE(form->Label2, nullptr);
    ASSERT_NE(form->Button1, nullptr);
    EXPECT_EQ(form->Label1->Name(), "Label1");
    EXPECT_EQ(form->Label2->Name(), "Label2");
    EXPECT_EQ(form->Button1->Name(), "Button1");
    const std::vector<TControl*> inFileOrder { form->Label1, form->Label2, form->Button1 };
    EXPECT_EQ(form->Controls(), inFileOrder);
    for (TControl* control : inFileOrder) {
        EXPECT_EQ(control->Owner(), form.get()) << control->Name();
        EXPECT_EQ(control->GetParent(), form.get()) << control->Name();
    }

    // OnCreate comes last, once, with the fields filled and their properties set.
    EXPECT_EQ(form->creates, 1);
    EXPECT_EQ(form->captionSeenOnCreate, "Стрелочками влево и вправо меняйте цвет экрана");
}

TEST(FormLoad, SetsEachPropertyTheDesignGives)
{
    const auto form = Load<TLoadForm>();

    EXPECT_EQ(form->Left(), 120);
    EXPECT_EQ(form->Top(), 80);
    EXPECT_EQ(form->Width(), 400);
    EXPECT_EQ(form->Height(), 300);
    EXPECT_EQ(form->Caption(), "Проверка монитора");
    EXPECT_EQ(form->Color(), clSkyBlue) << "$00F0CAA6 is 0x00BBGGRR";
    EXPECT_EQ(form->GetFont().Charset, RUSSIAN_CHARSET);
    EXPECT_EQ(form->GetFont().Height, -13);
    EXPECT_TRUE(form->OldCreateOrder);
    EXPECT_EQ(form->PixelsPerInch, 120);
    EXPECT_EQ(form->TextHeight, 16);
    EXPECT_FALSE(form->Visible()) << "a form stays hidden until shown";

    TLabel& label = *form->Label1;
    EXPECT_EQ(label.Left(), 8);
    EXPECT_EQ(label.Top(), 8);
    EXPECT_EQ(label.Width(), 384);
    EXPECT_EQ(label.Height(), 58);
    EXPECT_EQ(label.GetFont().Height, -24);
    EXPECT_EQ(label.GetFont().Style, TFontStyles(fsBold | fsItalic));
    EXPECT_FALSE(label.ParentFont());
    EXPECT_TRUE(label.WordWrap());
    EXPECT_FALSE(form->Label2->Visible());

    TButton& button = *form->Button1;
    EXPECT_EQ(button.Caption(), "Продолжить");
    EXPECT_EQ(button.TabOrder, 0);
    EXPECT_TRUE(button.ParentFont()) << "the design gives the button no font of its own";
    EXPECT_EQ(button.EffectiveFont(), form->GetFont());

    const auto state = Load<TStateForm>();
    EXPECT_EQ(state->WindowState(), wsMinimized);
    EXPECT_EQ(state->BorderStyle(), bsToolWindow);
    EXPECT_EQ(state->DefaultMonitor(), dmMainForm);
}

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

    auto* label = qobject_cast<QLabel*>(QtWidget(*form->Label1));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->parentWidget(), window);
    EXPECT_EQ(label->geometry(), QRect(8, 8, 384, 58));
    EXPECT_EQ(label->text(), Q("Стрелочками влево и вправо меняйте цвет экрана"));
    EXPECT_TRUE(label->wordWrap());
    EXPECT_EQ(label->font().pixelSize(), 24);
    EXPECT_TRUE(label->font().bold());
    EXPECT_TRUE(label->font().italic());
    EXPECT_TRUE(label->isVisible());

    ASSERT_NE(QtWidget(*form->Label2), nullptr);
    EXPECT_TRUE(QtWidget(*form->Label2)->isHidden());

    auto* button = qobject_cast<QPushButton*>(QtWidget(*form->Button1));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->geometry(), QRect(150, 250, 100, 25));
    EXPECT_EQ(button->text(), Q("Продолжить"));
    EXPECT_EQ(button->font().pixelSize(), 13) << "the form's font";
    EXPECT_FALSE(button->font().bold());
}

TEST(FormLoad, CallsTheHandlersTheDesignNames)
{
    const auto form = Load<TLoadForm>();
    const auto other = Load<TLoadForm>();
    ShowAndWait(*form);
    auto* button = qobject_cast<QPushButton*>(QtWidget(*form->Button1));
    ASSERT_NE(button, nullptr);

    form->Button1->Click();
    button->click();
    QTest::mouseClick(button, Qt::LeftButton);
    const std::vector<TObject*> threeClicks(3, form->Button1);
    EXPECT_EQ(form->clickSenders, threeClicks);
    EXPECT_TRUE(other->clickSenders.empty()) << "each form's handlers are bound to that form";

    form->KeyDown(VK_ESCAPE, TShiftState(ssShift) | ssCtrl);
    ASSERT_EQ(form->keys.size(), 1u);
    EXPECT_EQ(form->keys[0].first, VK_ESCAPE);
    EXPECT_EQ(form->keys[0].second, TShiftState(ssShift) | ssCtrl);

    form->allowClose = false;
    EXPECT_FALSE(form->CloseQuery());
    form->allowClose = true;
    EXPECT_TRUE(form->CloseQuery());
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

// Every row's description names its own class, by which the loader finds it; the one form
// class below stands in for all of them.
class TProbeForm : public TForm {
public:
    TProbeForm(TComponent* owner, std::string className)
        : TForm(owner)
        , m_className(std::move(className))
    {
    }
    std::string ClassName() const override { return m_className; }

    TLabel* Label1 {};
    TButton* Button1 {};
    void ButtonClick(TObject*) { }
    void FormKeyDown(TObject*, WORD&, TShiftState) { }

    void Publish(TPublished& p) override
    {
        p.Field("Label1", Label1);
        p.Field("Button1", Button1);
        p.Handler("ButtonClick", this, &TProbeForm::ButtonClick);
        p.Handler("FormKeyDown", this, &TProbeForm::FormKeyDown);
    }

private:
    std::string m_className;
};

struct LoadErrorCase {
    const char* name; // the file is <name>.dfm, its class T<name>
    const char* design;
    const char* message; // what() of the error
};

const LoadErrorCase LoadErrors[] = {
    { "UnknownClass",
        "object Probe: TUnknownClass\n"
        "  object Label1: TLabel\n"
        "  end\n"
        "  object Edit1: TEdit\n"
        "  end\n"
        "  object Button1: TButton\n"
        "  end\n"
        "end\n",
        "UnknownClass.dfm:4: unknown class 'TEdit' of object 'Edit1'" },
    { "UnknownControlProperty",
        "object Probe: TUnknownControlProperty\n"
        "  object Label1: TLabel\n"
        "  end\n"
        "  object Button1: TButton\n"
        "    Caption = 'OK'\n"
        "    Captoin = 'OK'\n"
        "  end\n"
        "end\n",
        "UnknownControlProperty.dfm:6: 'Button1' (TButton) has no property 'Captoin'" },
    { "UnknownFormProperty",
        "object Probe: TUnknownFormProperty\n"
        "  Font.Height = -11\n"
        "  Font.Size = 8\n"
        "  object Label1: TLabel\n"
        "  end\n"
        "  object Button1: TButton\n"
        "  end\n"
        "end\n",
        "UnknownFormProperty.dfm:3: 'Probe' (TUnknownFormProperty) has no property 'Font.Size'" },
    { "IntegerGivenString",
        "object Probe: TIntegerGivenString\n"
        "  Width = '400'\n"
        "  object Label1: TLabel\n"
        "  end\n"
        "  object Button1: TButton\n"
        "  end\n"
        "end\n",
        "IntegerGivenString.dfm:2: 'Probe' (TIntegerGivenString): 'Width' expects an integer, "
        "found a string" },
    { "IntegerOutOfRange",
        "object Probe: TIntegerOutOfRange\n"
        "  object Label1: TLabel\n"
        "    Left = 2147483648\n"
        "  end\n"
        "  object Button1: TButton\n"
        "  end\n"
        "end\n",
        "IntegerOutOfRange.dfm:3: 'Label1' (TLabel): 'Left' value 2147483648 is out of range" },
    { "BooleanGivenInteger",
        "object Probe: TBooleanGivenInteger\n"
        "  object Label1: TLabel\n"
        "    WordWrap = 1\n"
        "  end\n"
        "  object Button1: TButton\n"
        "  end\n"
        "end\n",
        "BooleanGivenInteger.dfm:3: 'Label1' (TLabel): 'WordWrap' expects True or False, found "
        "an integer" },
    { "SetGivenIdentifier",
        "object Probe: TSetGivenIdentifier\n"
        "  object Label1: TLabel\n"
        "  end\n"
        "  object Button1: TButton\n"
        "    Font.Style = fsBold\n"
        "  end\n"
        "end\n",
        "SetGivenIdentifier.dfm:5: 'Button1' (TButton): 'Font.Style' expects a set like "
        "[fsBold], found an identifier" },
    { "EnumGivenInteger",
        "object Probe: TEnumGivenInteger\n"
        "  WindowState = 2\n"
        "  object Label1: TLabel\n"
        "  end\n"
        "  object Button1: TButton\n"
        "  end\n"
        "end\n",
        "EnumGivenInteger.dfm:2: 'Probe' (TEnumGivenInteger): 'WindowState' expects a name, "
        "found an integer" },
    { "ColourGivenString",
        "object Probe: TColourGivenString\n"
        "  Color = 'clRed'\n"
        "  object Label1: TLabel\n"
        "  end\n"
        "  object Button1: TButton\n"
        "  end\n"
        "end\n",
        "ColourGivenString.dfm:2: 'Probe' (TColourGivenString): 'Color' expects a colour name "
        "or $00BBGGRR value, found a string" },
    { "HandlerGivenString",
        "object Probe: THandlerGivenString\n"
        "  object Label1: TLabel\n"
        "  end\n"
        "  object Button1: TButton\n"
        "    OnClick = 'ButtonClick'\n"
        "  end\n"
        "end\n",
        "HandlerGivenString.dfm:5: 'Button1' (TButton): 'OnClick' expects the name of a "
        "handler, found a string" },
    { "UnknownEnumValue",
        "object Probe: TUnknownEnumValue\n"
        "  BorderStyle = bsNone\n"
        "  WindowState = wsFullScreen\n"
        "  object Label1: TLabel\n"
        "  end\n"
        "  object Button1: TButton\n"
        "  end\n"
        "end\n",
        "UnknownEnumValue.dfm:3: 'Probe' (TUnknownEnumValue): 'WindowState' unknown value "
        "'wsFullScreen' (one of wsMaximized, wsMinimized, wsNormal)" },
    { "UnknownColour",
        "object Probe: TUnknownColour\n"
        "  Color = clPink\n"
        "  object Label1: TLabel\n"
        "  end\n"
        "  object Button1: TButton\n"
        "  end\n"
        "end\n",
        "UnknownColour.dfm:2: 'Probe' (TUnknownColour): 'Color' unknown colour 'clPink'" },
    { "ColourOutOfRange",
        "object Probe: TColourOutOfRange\n"
        "  object Label1: TLabel\n"
        "    Font.Color = $01000000\n"
        "  end\n"
        "  object Button1: TButton\n"
        "  end\n"
        "end\n",
        "ColourOutOfRange.dfm:3: 'Label1' (TLabel): 'Font.Color' colour value 16777216 is not of "
        "the form $00BBGGRR" },
    { "UnknownSetMember",
        "object Probe: TUnknownSetMember\n"
        "  Font.Style = [fsBold, fsShadow]\n"
        "  object Label1: TLabel\n"
        "  end\n"
        "  object Button1: TButton\n"
        "  end\n"
        "end\n",
        "UnknownSetMember.dfm:2: 'Probe' (TUnknownSetMember): 'Font.Style' unknown set member "
        "'fsShadow'" },
    { "UnknownHandler",
        "object Probe: TUnknownHandler\n"
        "  object Label1: TLabel\n"
        "  end\n"
        "  object Button1: TButton\n"
        "    OnClick = Button2Click\n"
        "  end\n"
        "end\n",
        "UnknownHandler.dfm:5: 'Button1' (TButton): 'OnClick' names handler 'Button2Click', "
        "which the form does not publish" },
    { "KeyHandlerForClick",
        "object Probe: TKeyHandlerForClick\n"
        "  object Label1: TLabel\n"
        "  end\n"
        "  object Button1: TButton\n"
        "    OnClick = FormKeyDown\n"
        "  end\n"
        "end\n",
        "KeyHandlerForClick.dfm:5: 'Button1' (TButton): 'OnClick' handler 'FormKeyDown' has the "
        "wrong parameters for this event" },
    { "ClickHandlerForKey",
        "object Probe: TClickHandlerForKey\n"
        "  OnKeyDown = ButtonClick\n"
        "  object Label1: TLabel\n"
        "  end\n"
        "  object Button1: TButton\n"
        "  end\n"
        "end\n",
        "ClickHandlerForKey.dfm:2: 'Probe' (TClickHandlerForKey): 'OnKeyDown' handler "
        "'ButtonClick' has the wrong parameters for this event" },
    { "NoPublishedField",
        "object Probe: TNoPublishedField\n"
        "  object Label1: TLabel\n"
        "  end\n"
        "  object Label2: TLabel\n"
        "  end\n"
        "  object Button1: TButton\n"
        "  end\n"
        "end\n",
        "NoPublishedField.dfm:4: 'Label2' (TLabel) has no published field in TNoPublishedField" },
    { "FieldOfAnotherClass",
        "object Probe: TFieldOfAnotherClass\n"
        "  object Label1: TButton\n"
        "  end\n"
        "  object Button1: TButton\n"
        "  end\n"
        "end\n",
        "FieldOfAnotherClass.dfm:2: field 'Label1' of TFieldOfAnotherClass is a TLabel, not a "
        "TButton" },
    { "FieldNeverFilled",
        "object Probe: TFieldNeverFilled\n"
        "  object Label1: TLabel\n"
        "  end\n"
        "end\n",
        "FieldNeverFilled.dfm:1: published field 'Button1' (TButton) of TFieldNeverFilled has no "
        "object in the description" },
    { "DuplicateName",
        "object Probe: TDuplicateName\n"
        "  object Label1: TLabel\n"
        "  end\n"
        "  object Button1: TButton\n"
        "  end\n"
        "  object Label1: TLabel\n"
        "  end\n"
        "end\n",
        "DuplicateName.dfm:6: the name 'Label1' is used by another object" },
    { "ControlNamedLikeTheForm",
        "object Probe: TControlNamedLikeTheForm\n"
        "  object Label1: TLabel\n"
        "  end\n"
        "  object Button1: TButton\n"
        "  end\n"
        "  object Probe: TLabel\n"
        "  end\n"
        "end\n",
        "ControlNamedLikeTheForm.dfm:6: the name 'Probe' is used by another object" },
    { "NestedObject",
        "object Probe: TNestedObject\n"
        "  object Label1: TLabel\n"
        "  end\n"
        "  object Button1: TButton\n"
        "    object Label2: TLabel\n"
        "    end\n"
        "  end\n"
        "end\n",
        "NestedObject.dfm:5: 'Button1' cannot hold other objects" },
};

void PrintTo(const LoadErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

class FormLoadError : public testing::TestWithParam<LoadErrorCase> { };

TEST_P(FormLoadError, NamesFileLineAndWhatIsWrong)
{
    const LoadErrorCase& c = GetParam();
    TProbeForm form(Application, std::string("T") + c.name);
    try {
        Application->LoadForm(form);
        FAIL() << "loaded without an error";
    } catch (const EDesignError& e) {
        EXPECT_STREQ(e.what(), c.message);
        EXPECT_EQ(e.File(), std::string(c.name) + ".dfm");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FormLoadError, testing::ValuesIn(LoadErrors),
    [](const testing::TestParamInfo<LoadErrorCase>& info) { return std::string(info.param.name); });

TEST(FormLoad, MissingDescriptionNamesTheClassAndWhereItLooked)
{
    TOrphanForm form(Application);
    try {
        Application->LoadForm(form);
        FAIL() << "loaded without a description";
    } catch (const EDesignError& e) {
        FAIL() << "no description means no file and line to name: " << e.what();
    } catch (const std::runtime_error& e) {
        const std::string message = e.what();
        EXPECT_EQ(message.rfind("no design description for class TOrphanForm (looked in: ", 0), 0)
            << message;
        EXPECT_NE(message.find("LoadForm.dfm, "), std::string::npos) << message;
        EXPECT_NE(message.find("NestedObject.dfm"), std::string::npos) << message;
        EXPECT_EQ(message.back(), ')') << message;
    }
}

} // namespace

void AddLoadTestDesigns()
{
    Application->AddDesign("LoadForm.dfm", LoadFormDesign);
    Application->AddDesign("StateForm.dfm", StateFormDesign);
    for (const LoadErrorCase& c : LoadErrors)
        Application->AddDesign(std::string(c.name) + ".dfm", c.design);
}
