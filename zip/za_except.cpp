/*
 * Builds the component's exceptions. Each constructor looks up the code's message number, takes
 * the table text (plain, formatted with arguments, followed by a system reason, or replaced by the
 * caller's own text) and passes it through compose. NativeError keeps the code as raised and
 * ErrorCode keeps the message number. The static factories only pick a private constructor by its
 * tag type.
 */
#include "zip/za_except.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "zip/za_error_table.h"

namespace zip {

namespace {

// The code is padded to five places and its spaces become zeros: code 7 from an archiver named
// "Zip1" gives "Zip1: text - Native error: 00007". An empty name leaves the text without a prefix.
std::string compose(int32_t code, std::string_view componentName, std::string text) {
  if (!componentName.empty()) text = platform::Format("%s: %s", {componentName, text});
  std::string suffix = platform::Format("%5d", {code});
  std::replace(suffix.begin(), suffix.end(), ' ', '0');
  return text + " - Native error: " + suffix;
}

}  // namespace

// Scans the pairs in order and returns on the first match. Clamping to 0 keeps every Messages
// index in range.
int32_t ZAMessageNumber(int32_t code) {
  for (const TZAErrorPair& pair : TZipArchiverErrorTable::Codes) {
    if (pair.Code == code) {
      // Codes 57-60 stand in the table without a text: they read as unknown.
      return pair.MessageNumber >= 0 && pair.MessageNumber < TZipArchiverErrorTable::kMessageCount ? pair.MessageNumber
                                                                                                   : 0;
    }
  }
  return 0;
}

EZAException::EZAException(int32_t code, std::string_view componentName)
    : platform::Exception(
          compose(code, componentName, std::string(TZipArchiverErrorTable::Messages[ZAMessageNumber(code)]))),
      NativeError(code),
      ErrorCode(ZAMessageNumber(code)) {}

// The table text serves as the format string, so the arguments must fit its placeholders.
EZAException::EZAException(Formatted, int32_t code, std::string_view componentName,
                           std::initializer_list<platform::FormatArg> args)
    : platform::Exception(compose(code, componentName,
                                  platform::Format(TZipArchiverErrorTable::Messages[ZAMessageNumber(code)], args))),
      NativeError(code),
      ErrorCode(ZAMessageNumber(code)) {}

// A sysError of 0 appends nothing; any other value appends ". " and the system's text for it.
EZAException::EZAException(Reasoned, int32_t code, std::string_view componentName, int sysError)
    : platform::Exception(compose(code, componentName,
                                  std::string(TZipArchiverErrorTable::Messages[ZAMessageNumber(code)]) +
                                      (sysError != 0 ? std::string(". ") + std::strerror(sysError) : std::string()))),
      NativeError(code),
      ErrorCode(ZAMessageNumber(code)) {}

EZAException::EZAException(Worded, int32_t code, std::string_view componentName, std::string text)
    : platform::Exception(compose(code, componentName, std::move(text))),
      NativeError(code),
      ErrorCode(ZAMessageNumber(code)) {}

EZAException EZAException::WithText(int32_t code, std::string_view componentName, std::string text) {
  return EZAException(Worded{}, code, componentName, std::move(text));
}

EZAException EZAException::WithSystemReason(int32_t code, std::string_view componentName, int sysError) {
  return EZAException(Reasoned{}, code, componentName, sysError);
}

EZAException EZAException::CreateFmt(int32_t code, std::string_view componentName,
                                     std::initializer_list<platform::FormatArg> args) {
  return EZAException(Formatted{}, code, componentName, args);
}

}  // namespace zip
