#include "ui/Unit1.h"

#include "ui/Unit2.h"

TForm1* Form1 = nullptr;

// The test screen goes up first, so the monitor never shows the desktop in between; the main
// form is only hidden, and lives on until the program ends.
void TForm1::Button1Click(TObject*)
{
    Form2->Visible = true;
    Form1->Visible = false;
}
