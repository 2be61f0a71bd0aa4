/*
 * Starts the application, whose first created form, Form1, becomes the main form.
 */
#include "ui/Unit1.h"
#include "ui/Unit2.h"

int main()
{
    Application->Initialize();
    Application->Title = "Просмотр битых пикселей на мониторе";
    Application->CreateForm(Form1);
    Application->CreateForm(Form2);
    Application->Run();
    return 0;
}
