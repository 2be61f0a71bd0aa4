#pragma once

// The test screen: a borderless window over the whole monitor in one flat colour, stepped
// through the colour sequence with the arrow keys.

#include "vcl/Forms.h"

class TForm2 : public TForm {
public:
    using TForm::TForm;

    void FormCreate(TObject* Sender);
    void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
    void FormCloseQuery(TObject* Sender, bool& CanClose);

    void Publish(TPublished& p) override
    {
        p.Handler("FormCreate", this, &TForm2::FormCreate);
        p.Handler("FormKeyDown", this, &TForm2::FormKeyDown);
        p.Handler("FormCloseQuery", this, &TForm2::FormCloseQuery);
    }
};

extern TForm2* Form2;
