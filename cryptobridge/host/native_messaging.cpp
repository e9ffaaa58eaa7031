#include "cryptobridge/host/native_messaging.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "base/utf8.h"
#include "cryptobridge/common/json_text.h"
#include "cryptobridge/host/json_reader.h"

namespace vexa::crypto {

namespace {

// Reads exactly `count` bytes, or fewer only when the input ends.
size_t ReadFull(const ByteReader& read, char* out, size_t count) {
  size_t got = 0;
  while (got < count) {
    long n = read(out + got, count - got);
    if (n < 0) throw EFrameError("Ошибка чтения стандартного ввода");
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

}  // namespace

std::string ReadFrame(const ByteReader& read) {
  unsigned char header[4];
  size_t got = ReadFull(read, reinterpret_cast<char*>(header), 4);
  if (got == 0) throw EFrameError("Запрос не получен: стандартный ввод пуст");
  if (got < 4) throw EFrameError("Запрос оборван: длина сообщения неполна");
  uint32_t length = uint32_t(header[0]) | uint32_t(header[1]) << 8 | uint32_t(header[2]) << 16 |
                    uint32_t(header[3]) << 24;
  std::string body;
  // The length is the sender's claim: grow as the bytes arrive instead of
  // reserving what a damaged header announces.
  body.reserve(std::min<size_t>(length, 64 * 1024));
  char chunk[64 * 1024];
  size_t left = length;
  while (left > 0) {
    size_t want = std::min(left, sizeof chunk);
    size_t n = ReadFull(read, chunk, want);
    body.append(chunk, n);
    left -= n;
    if (n < want)
      throw EFrameError("Запрос оборван: получено " + std::to_string(body.size()) + " байт из " +
                        std::to_string(length));
  }
  return body;
}

void WriteFrame(const ByteWriter& write, std::string_view body) {
  if (body.size() > kMaxRequestBytes) throw EFrameError("Сообщение слишком длинное");
  uint32_t n = static_cast<uint32_t>(body.size());
  char header[4] = {char(n & 0xFF), char(n >> 8 & 0xFF), char(n >> 16 & 0xFF), char(n >> 24 & 0xFF)};
  if (!write(header, 4) || !write(body.data(), body.size()))
    throw EFrameError("Ошибка записи в стандартный вывод");
}

std::string EscapeReplyText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '"': out += "\\\""; break;
      default: out += c;
    }
  }
  return out;
}

std::string BuildReply(bool isError, std::string_view text) {
  return std::string("{\"") + (isError ? "error" : "res") + "\":\"" + EscapeReplyText(text) + "\"}";
}

namespace {

Variant ToVariant(const JsonValue& v, std::string_view name) {
  switch (v.type) {
    case JsonValue::Type::Null: return Variant::Null();
    case JsonValue::Type::Bool: return Variant(v.boolean);
    case JsonValue::Type::String: return Variant(v.text);
    case JsonValue::Type::Number:
      if (v.number >= INT32_MIN && v.number <= INT32_MAX && std::trunc(v.number) == v.number)
        return Variant(static_cast<int32_t>(v.number));
      return Variant(v.number);
    default:
      throw std::runtime_error("Значение \"" + std::string(name) +
                               "\" должно быть строкой, числом или логическим значением");
  }
}

// The request's text of a field given as a string, number or Boolean.
std::optional<std::string> FieldText(const JsonValue& request, std::string_view name) {
  const JsonValue* v = request.Field(name);
  if (!v || v->type == JsonValue::Type::Null) return std::nullopt;
  return ToVariant(*v, name).ToString();
}

// The installation text of a certificate comes escaped by the page; undo
// the escapes in this fixed order ("\\t" ends as a backslash and a tab), in
// place: each escape only shortens the text.
void UnescapePem(std::string& pem) {
  for (auto [from, to] : {std::pair{'t', '\t'}, std::pair{'r', '\r'}, std::pair{'n', '\n'}, std::pair{'"', '"'},
                          std::pair{'\\', '\\'}}) {
    size_t out = 0;
    for (size_t in = 0; in < pem.size(); ++in) {
      if (pem[in] == '\\' && in + 1 < pem.size() && pem[in + 1] == from) {
        pem[out++] = to;
        ++in;
      } else {
        pem[out++] = pem[in];
      }
    }
    pem.resize(out);
  }
}

// HandleRequest over the parsed request, whose values it takes over.
std::string HandleParsedRequest(JsonValue request, const ServerSources& sources) {
  if (request.type != JsonValue::Type::Object)
    throw EJsonError("Запрос должен быть объектом JSON");
  std::optional<std::string> object = FieldText(request, "object");
  std::optional<std::string> method = FieldText(request, "method");
  if (!object || !method) {
    std::vector<std::string> missing;
    if (!object) missing.emplace_back("object");
    if (!method) missing.emplace_back("method");
    return BuildReply(true, ValuesNotFoundText(missing));
  }
  const CryptoKindInfo* kind = FindKindByHostName(*object);
  const OperationSpec* op = kind ? FindOperation(kind->kind, *method, Caller::Host) : nullptr;
  if (!op) return BuildReply(false, "OK");

  const bool installCert = op->kind == CryptoKind::Enroll && std::string_view(op->name) == "installCert";
  HostArgs args = PrepareHostArgs(*op, [&](std::string_view name) -> std::optional<Variant> {
    JsonValue* v = request.Field(name);
    if (!v) return std::nullopt;
    if (v->type != JsonValue::Type::String) return ToVariant(*v, name);
    // Taken over, not copied: a value may be megabytes long, and each
    // parameter is asked for once.
    if (installCert) UnescapePem(v->text);
    return Variant(std::move(v->text));
  });
  if (!args.missing.empty()) return BuildReply(true, ValuesNotFoundText(args.missing));

  ServerObject server;
  try {
    server = ObtainServerObject(op->kind, Caller::Host, sources);
  } catch (const EServerUnavailable& e) {
    return BuildReply(true, e.what());
  }
  CallResult result = CallOperation(server, *op, args.values);
  std::string text = "OK";
  if (result.kind == ResultKind::Text) text = result.text;
  if (result.kind == ResultKind::Bool) text = result.flag ? "True" : "False";
  std::string reply = BuildReply(false, ValidUtf8(text));
  if (reply.size() > kMaxReplyBytes)
    return BuildReply(true, "Ответ длиннее 1 МБ (" + std::to_string(reply.size()) +
                                " байт) браузер не принимает");
  return reply;
}

}  // namespace

std::string HandleRequest(std::string_view body, const ServerSources& sources) {
  return HandleParsedRequest(ParseJson(body), sources);
}

int RunHost(const ByteReader& read, const ByteWriter& write, const std::function<void(const std::string&)>& errors,
            const ServerSources& sources) {
  try {
    JsonValue request;
    {
      // The frame is let go once parsed: with a large request it would
      // otherwise stay beside the values taken from it.
      std::string body = ReadFrame(read);
      request = ParseJson(body);
    }
    WriteFrame(write, HandleParsedRequest(std::move(request), sources));
    return 0;
  } catch (const std::exception& e) {
    errors(e.what());
    return 1;
  }
}

}  // namespace vexa::crypto
