#pragma once

// The two standard controls: a label that wraps its text and a push button.

#include "vcl/Controls.h"

class TLabel : public TControl {
public:
    explicit TLabel(TComponent* AOwner);

    bool WordWrap() const { return m_wordWrap; }
    void SetWordWrap(bool wordWrap);

    void DefineProperties(TPropertyList& list) override;

protected:
    TWSHandle* NewHandle(TWSHandle* parent) override;
    void ApplyAll() override;
    void ApplyCaption() override;

private:
    bool m_wordWrap = false;
};

class TButton : public TControl {
public:
    explicit TButton(TComponent* AOwner);

    TNotifyEvent OnClick;
    int TabOrder = -1;

    // Presses the button: runs OnClick, as a mouse click, Space or Enter do.
    void Click();
    // Entry point for the widgetset: the user pressed the button. Runs Click through the
    // application's exception guard.
    void Clicked();

    void DefineProperties(TPropertyList& list) override;

protected:
    TWSHandle* NewHandle(TWSHandle* parent) override;
    void ApplyCaption() override;
};
