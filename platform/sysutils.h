#pragma once

#include <QString>
#include <stdexcept>

// The library's string type; texts are UTF-8 in the sources.
using String = QString;

// The exception every part of the library throws; its message is what the
// default exception handler shows.
class Exception : public std::runtime_error {
public:
    explicit Exception(const String& message)
        : std::runtime_error(message.toStdString()), Message(message) {}
    String Message;
};
