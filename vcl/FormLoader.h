#pragma once

// How a design description becomes a form: the classes a description may create, by name, and
// the loader that applies a description to a form and the controls it creates. The application
// finds the description (Application.cpp); a new control class is one line of the table in
// FormLoader.cpp, not a change to the application.

#include "vcl/Design.h"

#include <string>

class TForm;

// Applies the description `node` (read from `file`) to `form`: its name and properties, a new
// control for each child object, bound to the published field of its name, with its properties,
// and every published field filled. Throws EDesignError with the file and line of the first
// mismatch.
void LoadDesign(TForm& form, const TDesignNode& node, const std::string& file);
