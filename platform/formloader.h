#pragma once

#include "platform/forms.h"

#include <QByteArray>

// A window definition that cannot be used; the message names the file, the
// control and the key.
class EDefinitionError : public Exception {
public:
    using Exception::Exception;
};

// Builds `form` from the JSON definition `text` (read from `file`): its
// settings, its components and their pictures, and the bindings of events to
// the form's handlers, which are found by name among its invokable methods.
// Anything unknown or missing throws EDefinitionError.
void loadDefinition(TForm& form, const QByteArray& text, const String& file);

// Builds `form` from its unit's definition among the program's resources.
void loadForm(TForm& form);
