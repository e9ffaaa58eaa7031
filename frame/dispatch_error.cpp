/*
 * Maps the standard failure codes to the fixed texts that users see. ComError uses this text when
 * it is built with an empty message.
 */
#include "frame/dispatch_error.h"

namespace vexa {

std::string StandardErrorText(HResult code) {
  // The texts the system shows for these codes in the program's language.
  switch (code) {
    case kEUnexpected: return "Непредвиденная ошибка.";
    case kENoInterface: return "Интерфейс не поддерживается.";
    case kEFail: return "Неопознанная ошибка.";
    case kDispEUnknownInterface: return "Неизвестный интерфейс.";
    case kDispEMemberNotFound: return "Элемент не найден.";
    case kDispEParamNotFound: return "Параметр не найден.";
    case kDispETypeMismatch: return "Несоответствие типа.";
    case kDispEUnknownName: return "Неизвестное имя.";
    case kDispEOverflow: return "Переполнение.";
    case kDispEBadIndex: return "Недопустимый индекс.";
    case kDispEBadParamCount: return "Недопустимое число параметров.";
    case kDispEParamNotOptional: return "Параметр не является необязательным.";
    case kClassENoAggregation: return "Класс не поддерживает агрегирование.";
    case kClassEClassNotAvailable: return "Класс недоступен.";
    // For any other code the text is empty, so a ComError built with such a code and no message
    // has an empty what().
    default: return {};
  }
}

}  // namespace vexa
