#include "ui/Unit2.h"

#include "core/ColorSequence.h"
#include "ui/Unit1.h"

TForm2* Form2 = nullptr;

namespace {
// The one sequence of the program, from its start to its end.
TColorSequence ColorSequence;
}

// Only recorded here: the form is still hidden, and becomes full screen when first shown.
void TForm2::FormCreate(TObject*)
{
    Form2->WindowState = wsMaximized;
    Form2->BorderStyle = bsNone;
}

void TForm2::FormKeyDown(TObject*, WORD& Key, TShiftState)
{
    const TKeyResult result = ColorSequence.HandleKey(Key);
    switch (result.Action) {
    case kaShowColor:
        Form2->Color = result.Color;
        break;
    case kaQuit:
        // Closing the main form ends the program; this form refuses to close on its own.
        Form1->Close();
        break;
    case kaNone:
        break;
    }
}

void TForm2::FormCloseQuery(TObject*, bool& CanClose)
{
    CanClose = false;
}
