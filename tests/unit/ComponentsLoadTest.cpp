// Loading a form from its design description: fields and handlers bound by name, properties
// reaching the controls and, once they have them, their native objects, and every mismatch
// reported with its file and line.

#include "tests/unit/TestForms.h"
#include "vcl/Design.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "vcl/fake/FakeWidgetset.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Holds just three enum properties and no child objects, so the form class needs no Publish
// override to load it. AddComponentsLoadDesigns registers it as StateForm.dfm.
const char* const StateFormDesign = //
    "object StateForm: TStateForm\n"
    "  BorderStyle = bsToolWindow\n"
    "  WindowState = wsMinimized\n"
    "  DefaultMonitor = dmMainForm\n"
    "end\n";

// Inherits the constructors and publishes nothing. The class name is what ties it to its design,
// so the name here and the one after the colon in StateFormDesign must change together.
class TStateForm : public TForm {
public:
    using TForm::TForm;
};

// Has no entry in AddComponentsLoadDesigns. MissingDescriptionNamesTheClassAndWhereItLooked
// depends on that, so registering a design for it would break the test.
class TOrphanForm : public TForm {
public:
    using TForm::TForm;
};

TEST(FormLoad, FillsEachPublishedFieldWithTheObjectOfItsName)
{
    const auto form = Load<TLoadForm>();

    EXPECT_EQ(form->Name(), "LoadForm");
    // ASSERT stops the test on a field left null, since the lines after it dereference all three
    // pointers.
    ASSERT_NE(form->Label1, nullptr);
    ASSERT_NE(form->Label2, nullptr);
    ASSERT_NE(form->Button1, nullptr);
    EXPECT_EQ(form->Label1->Name(), "Label1");
    EXPECT_EQ(form->Label2->Name(), "Label2");
    EXPECT_EQ(form->Button1->Name(), "Button1");
    // Compares pointers, so the controls must be the very objects the fields hold, in the order
    // the design lists them, with no extra control among them.
    const std::vector<TControl*> inFileOrder { form->Label1, form->Label2, form->Button1 };
    EXPECT_EQ(form->Controls(), inFileOrder);
    for (TControl* control : inFileOrder) {
        // Owner and parent are separate links, so both are checked. For a control placed directly
        // on the form, both lead to the form.
        EXPECT_EQ(control->Owner(), form.get()) << control->Name();
        EXPECT_EQ(control->GetParent(), form.get()) << control->Name();
    }

    // OnCreate comes last, once, with the fields filled and their properties set.
    EXPECT_EQ(form->creates, 1);
    // The text is Label1's caption as it stood when the handler ran. If OnCreate ran before the
    // fields were filled or the properties set, this value could not have been recorded.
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
    // In this byte order $F0 is blue, $CA green and $A6 red. Reading the number as RRGGBB would
    // swap red and blue.
    EXPECT_EQ(form->Color(), clSkyBlue) << "$00F0CAA6 is 0x00BBGGRR";
    EXPECT_EQ(form->GetFont().Charset, RUSSIAN_CHARSET);
    // The negative sign is kept as the design wrote it. FormContractTest.cpp expects the native
    // letters of this font to be 13 pixels high, and those of Label1's -24 to be 24.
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
    // Compares the whole set, so a style missing from bold and italic fails, and so does an extra
    // one.
    EXPECT_EQ(label.GetFont().Style, TFontStyles(fsBold | fsItalic));
    // Label1 has font settings of its own, so it no longer follows the form's font. Button1 below
    // is the opposite case: its ParentFont stays true and its effective font is the form's.
    EXPECT_FALSE(label.ParentFont());
    EXPECT_TRUE(label.WordWrap());
    EXPECT_FALSE(form->Label2->Visible());

    TButton& button = *form->Button1;
    EXPECT_EQ(button.Caption(), "Продолжить");
    EXPECT_EQ(button.TabOrder, 0);
    EXPECT_TRUE(button.ParentFont()) << "the design gives the button no font of its own";
    EXPECT_EQ(button.EffectiveFont(), form->GetFont());

    // A second form covers the enum properties. It is loaded but not shown, so these values come
    // from loading alone.
    const auto state = Load<TStateForm>();
    EXPECT_EQ(state->WindowState(), wsMinimized);
    EXPECT_EQ(state->BorderStyle(), bsToolWindow);
    EXPECT_EQ(state->DefaultMonitor(), dmMainForm);
}

TEST(FormLoad, CallsTheHandlersTheDesignNames)
{
    const auto form = Load<TLoadForm>();
    // A second instance of the same class, loaded from the same design. It shows that a handler
    // name is resolved to a method of one instance, not to something the class shares.
    const auto other = Load<TLoadForm>();
    form->Show();

    form->Button1->Click();
    form->Button1->Clicked(); // as the widgetset reports a press
    // Two entries, one for Click() and one for Clicked(), both with the button as sender. A
    // handler called twice for one press, or given the form as sender, would fail the comparison.
    const std::vector<TObject*> twoClicks(2, form->Button1);
    EXPECT_EQ(form->clickSenders, twoClicks);
    EXPECT_TRUE(other->clickSenders.empty()) << "each form's handlers are bound to that form";

    form->KeyDown(VK_ESCAPE, TShiftState(ssShift) | ssCtrl);
    // Fatal on a wrong count, because keys[0] is read next.
    ASSERT_EQ(form->keys.size(), 1u);
    EXPECT_EQ(form->keys[0].first, VK_ESCAPE);
    EXPECT_EQ(form->keys[0].second, TShiftState(ssShift) | ssCtrl);

    // The same form is asked twice with opposite answers, so the handler's result must come back
    // through CloseQuery afresh on the second call and not be remembered from the first.
    form->allowClose = false;
    EXPECT_FALSE(form->CloseQuery());
    form->allowClose = true;
    EXPECT_TRUE(form->CloseQuery());
}

// What the widgetset is given once the form is shown, beyond what every widgetset's controls show
// (FormContractTest.cpp): the form's own window, and the kind of each handle.
TEST(FormLoad, ShownFormCarriesTheDesignToItsHandles)
{
    const auto form = Load<TLoadForm>();
    // Loading alone creates no native window here. That is why the HandleOf calls come after
    // Show().
    EXPECT_EQ(form->Handle(), nullptr) << "a form that is not the main one waits for its show";
    form->Show();
    using FakeWidgetset::HandleOf;

    const TWSHandle& window = HandleOf(*form);
    EXPECT_EQ(window.kind, TWSHandle::Kind::Form);
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(window.shownAs, TWSShow::Normal);
    // Left, top, width and height are compared as one vector, so a failure prints all four numbers
    // together.
    EXPECT_EQ(std::vector<int>({ window.left, window.top, window.width, window.height }),
        std::vector<int>({ 120, 80, 400, 300 }));
    EXPECT_EQ(window.caption, "Проверка монитора");
    EXPECT_EQ(window.color, clSkyBlue);
    EXPECT_EQ(window.font.Height, -13);

    const TWSHandle& label = HandleOf(*form->Label1);
    EXPECT_EQ(label.kind, TWSHandle::Kind::Label);
    EXPECT_EQ(label.font.Height, -24);
    EXPECT_EQ(label.font.Style, TFontStyles(fsBold | fsItalic));

    const TWSHandle& button = HandleOf(*form->Button1);
    EXPECT_EQ(button.kind, TWSHandle::Kind::Button);
    EXPECT_EQ(button.font, form->GetFont()) << "the form's font";

    // Later changes reach the handles at once.
    form->Left = 10;
    // The form is already shown, so this passes only if the assignment itself updates the existing
    // handle, with no second Show().
    EXPECT_EQ(HandleOf(*form).left, 10);
}

TEST(FormLoad, WindowNamesAreTheCaptionAndTheApplicationTitle)
{
    const auto form = Load<TLoadForm>();
    form->Show();
    // Set after Show(), so the new title has to reach a window that already exists. The caption
    // and the title are two separate strings on the handle, and clearing the caption below must
    // not let the title take its place.
    Application->Title = "Битые пиксели";

    EXPECT_EQ(FakeWidgetset::HandleOf(*form).caption, "Проверка монитора");
    EXPECT_EQ(FakeWidgetset::HandleOf(*form).title, "Битые пиксели");
    form->Caption = "";
    EXPECT_EQ(FakeWidgetset::HandleOf(*form).caption, "") << "an empty caption stays empty";

    // Application is shared by the tests of this process, so the title is put back. The checks
    // above are EXPECTs, which do not leave the test early, so this line is reached even when one
    // of them fails.
    Application->Title = "";
}

// Every row's description names its own class, by which the loader finds it; the one form
// class below stands in for all of them.
class TProbeForm : public TForm {
public:
    // The name is stored after the TForm constructor has finished, so the design can be looked up
    // only once the object is complete. The test therefore builds the form first and then passes
    // it to LoadForm.
    TProbeForm(TComponent* owner, std::string className)
        : TForm(owner)
        , m_className(std::move(className))
    {
    }
    // The name returned here selects the design and also appears in the expected messages, as in
    // "'Probe' (TUnknownFormProperty)".
    std::string ClassName() const override { return m_className; }

    // Both fields must be filled by every design that is to fail for another reason. A row without
    // Label1 or Button1 could run into the unfilled-field error that FieldNeverFilled expects.
    TLabel* Label1 {};
    TButton* Button1 {};
    // The bodies are empty because the table tests the binding, not the call. What matters is the
    // two different parameter lists: KeyHandlerForClick and ClickHandlerForKey each give an event
    // the handler with the other list.
    void ButtonClick(TObject*) { }
    void FormKeyDown(TObject*, WORD&, TShiftState) { }

    // The strings are the names the designs use. Label2 and Button2Click are left out, and the
    // rows NoPublishedField and UnknownHandler rely on that.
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
    // Also becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name; // the file is <name>.dfm, its class T<name>
    // Its first line must name the class T<name>. Each "\n" ends a line that the loader counts,
    // starting from 1.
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

// GoogleTest finds this through the argument's namespace, so it must stay beside LoadErrorCase.
// Without it a failure would print the struct as raw bytes.
void PrintTo(const LoadErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

class FormLoadError : public testing::TestWithParam<LoadErrorCase> { };

TEST_P(FormLoadError, NamesFileLineAndWhatIsWrong)
{
    const LoadErrorCase& c = GetParam();
    // Prefixing "T" gives the class named in the row's design: the row NestedObject builds a form
    // that reports itself as TNestedObject.
    TProbeForm form(Application, std::string("T") + c.name);
    try {
        Application->LoadForm(form);
        // Reached only when LoadForm returns normally. An exception of another type is not caught
        // here, and GoogleTest reports it as a failure of this row.
        FAIL() << "loaded without an error";
    } catch (const EDesignError& e) {
        // Compares the characters. EXPECT_EQ on two const char pointers would compare addresses.
        EXPECT_STREQ(e.what(), c.message);
        EXPECT_EQ(e.File(), std::string(c.name) + ".dfm");
    }
}

// The row's name replaces the default index, so a failure reads as
// Table/FormLoadError.NamesFileLineAndWhatIsWrong/NestedObject and one row can be picked with a
// filter.
INSTANTIATE_TEST_SUITE_P(Table, FormLoadError, testing::ValuesIn(LoadErrors),
    [](const testing::TestParamInfo<LoadErrorCase>& info) { return std::string(info.param.name); });

TEST(FormLoad, MissingDescriptionNamesTheClassAndWhereItLooked)
{
    TOrphanForm form(Application);
    try {
        Application->LoadForm(form);
        FAIL() << "loaded without a description";
    } catch (const EDesignError& e) {
        // Handlers are tried in order, so an EDesignError ends here and cannot pass for the plain
        // runtime_error the test expects.
        FAIL() << "no description means no file and line to name: " << e.what();
    } catch (const std::runtime_error& e) {
        const std::string message = e.what();
        // With a start position of 0, rfind can match only at the beginning, so this checks the
        // prefix. It yields 0 on a match and npos otherwise.
        EXPECT_EQ(message.rfind("no design description for class TOrphanForm (looked in: ", 0), 0)
            << message;
        // The comma and space show that more names follow LoadForm.dfm in the list. The next check
        // takes its name from the last row of LoadErrors, so renaming that row means changing it
        // there too.
        EXPECT_NE(message.find("LoadForm.dfm, "), std::string::npos) << message;
        EXPECT_NE(message.find("NestedObject.dfm"), std::string::npos) << message;
        EXPECT_EQ(message.back(), ')') << message;
    }
}

} // namespace

// Stands outside the unnamed namespace because main, in another file, declares and calls it. The
// call comes after Application->Initialize() and before RUN_ALL_TESTS(), so the designs are in
// place when the first form loads.
void AddComponentsLoadDesigns()
{
    Application->AddDesign("LoadForm.dfm", LoadFormDesign);
    Application->AddDesign("StateForm.dfm", StateFormDesign);
    // Builds the file name from the row, as the test does for its File() check. A new row in
    // LoadErrors is registered without any change here.
    for (const LoadErrorCase& c : LoadErrors)
        Application->AddDesign(std::string(c.name) + ".dfm", c.design);
}
