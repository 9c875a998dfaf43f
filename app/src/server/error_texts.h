#pragma once

#include "server/staff_texts.h"

#include <QString>

#include <exception>

// The text for any failure; contextKey "pin" makes a 401 without server text read as a wrong PIN.
// An IgnoredError gives "".
QString humanizeError(const std::exception &error, const QString &contextKey = QString());
QString humanizeError(std::exception_ptr error, const QString &contextKey = QString());

// As humanizeError, and the failures that bring their own sentence (StaffSentenceError: the
// two that pause printing); the error toast's text.
QString posErrorMessage(const std::exception &error);
QString posErrorMessage(std::exception_ptr error);
