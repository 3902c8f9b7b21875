#include "discovery/xml_message.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Paths are short fixed texts; the working copy is a fixed stack buffer so a
// lookup allocates nothing.
constexpr size_t kUrlSize = 512;

// Walks path from start_node one "/"-separated segment at a time; step maps the
// current node and a segment to the next node, or null to stop. Each call splits
// its own copy with strtok_r, so the dialog's thread can build a request while
// the discovery thread reads an answer.
template <typename Step>
TiXmlNode* WalkPath(TiXmlNode* start_node, const char* path, Step step) {
  if (start_node == nullptr || path == nullptr) {
    return nullptr;
  }
  const size_t length = strnlen(path, kUrlSize);
  if (length == kUrlSize) {
    return nullptr;  // does not fit, terminator included
  }
  char _url[kUrlSize];
  std::memcpy(_url, path, length + 1);

  char* position = nullptr;
  char* segment = strtok_r(_url, "/", &position);
  if (segment == nullptr) {
    return nullptr;
  }
  TiXmlNode* node = start_node;
  for (; segment != nullptr; segment = strtok_r(nullptr, "/", &position)) {
    node = step(node, segment);
    if (node == nullptr) {
      return nullptr;
    }
  }
  return node;
}

}  // namespace

TiXmlNode* FindElementByPath(TiXmlNode* start_node, const char* path) {
  return WalkPath(start_node, path, [](TiXmlNode* node, const char* segment) {
    return node->FirstChild(segment);
  });
}

TiXmlNode* MakeElementByPath(TiXmlNode* start_node, const char* path) {
  return WalkPath(start_node, path, [](TiXmlNode* node, const char* segment) {
    TiXmlNode* child = node->FirstChild(segment);
    return child != nullptr ? child : node->InsertEndChild(TiXmlElement(segment));
  });
}

XmlMessage::XmlMessage() = default;

XmlMessage::XmlMessage(const char* text) {
  if (text == nullptr) {
    return;
  }
  // TinyXML 2.6.2 steps over a multi-byte UTF-8 sequence by its lead byte's
  // length even when the text ends inside it, and then reads on behind the
  // terminator. A datagram from anyone may end that way, so the parser gets a
  // copy with enough NUL bytes behind it to stop wherever it lands.
  std::string padded(text);
  padded.append(PARSE_PADDING, '\0');
  // The parse result is not needed: every node read before a fault is already
  // linked into the tree, and a broken answer still yields those values.
  document.Parse(padded.c_str(), nullptr, TIXML_ENCODING_UTF8);
}

const char* XmlMessage::GetText(const char* path) {
  const TiXmlNode* node = FindElementByPath(&document, path);
  if (node == nullptr) {
    return nullptr;
  }
  const TiXmlNode* value = node->FirstChild();
  return value != nullptr ? value->Value() : nullptr;
}

int XmlMessage::GetInt(const char* path, int default_value) {
  const char* text = GetText(path);
  if (text == nullptr) {
    return default_value;
  }
  // atoi's reading, but a number outside int saturates instead of being
  // undefined.
  const long number = std::strtol(text, nullptr, 10);
  if (number > INT_MAX) {
    return INT_MAX;
  }
  if (number < INT_MIN) {
    return INT_MIN;
  }
  return static_cast<int>(number);
}

int XmlMessage::SetText(const char* path, const char* value) {
  if (value == nullptr) {
    return -1;
  }
  TiXmlNode* node = MakeElementByPath(&document, path);
  if (node == nullptr) {
    return -1;
  }
  return node->InsertEndChild(TiXmlText(value)) != nullptr ? 0 : -1;
}

int XmlMessage::SetInt(const char* path, int value) {
  char text[12];  // "-2147483648" and its terminator
  std::snprintf(text, sizeof text, "%d", value);
  return SetText(path, text);
}

const char* XmlMessage::Print() {
  // TiXmlPrinter only ever appends, so a second Print on the same printer
  // would return the document twice over. Each Print starts a fresh buffer.
  TiXmlPrinter fresh;
  fresh.SetLineBreak(printer.LineBreak());
  fresh.SetIndent("\t");
  printer = fresh;
  document.Accept(&printer);
  return printer.CStr();
}

void XmlMessage::Clear() {
  document.Clear();
}
