#pragma once

#include <exception>
#include <new>
#include <stdexcept>
#include <string>

// Every failure of the application is one of these. The load stops at the first one and the
// toolkit's error report shows what() to the user, so the message must read well on its own.
class ELirvelError : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

// A text that should have been a number.
class EConvertError : public ELirvelError
{
  public:
    using ELirvelError::ELirvelError;
};

// Input that the XML reader rejected.
class EXmlError : public ELirvelError
{
  public:
    using ELirvelError::ELirvelError;
};

// A file or folder that could not be opened, read or written.
class EFileError : public ELirvelError
{
  public:
    using ELirvelError::ELirvelError;
};

// A ZIP archive that could not be opened, or an entry that could not be extracted.
class EArchiveError : public ELirvelError
{
  public:
    using ELirvelError::ELirvelError;
};

// What a report says of a failure: our own failures as they are, worded for the user; the standard
// library's in Russian, their English text at most a detail in parentheses.
inline std::string ErrorReportText(const std::exception& error)
{
    if (dynamic_cast<const ELirvelError*>(&error) != nullptr)
        return error.what();
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr)
        return "Не хватает памяти";
    return std::string("Внутренняя ошибка программы (") + error.what() + ")";
}
