#pragma once

// The instruction window, the program's main form: one line of instructions and the button
// that switches to the test screen.

#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

class TForm1 : public TForm {
public:
    using TForm::TForm;

    TLabel* Label1 {};
    TButton* Button1 {};

    void Button1Click(TObject* Sender);

    void Publish(TPublished& p) override
    {
        p.Field("Label1", Label1);
        p.Field("Button1", Button1);
        p.Handler("Button1Click", this, &TForm1::Button1Click);
    }
};

extern TForm1* Form1;
