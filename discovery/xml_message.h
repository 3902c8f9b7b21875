#pragma once
// The XML event message of the discovery protocol, over TinyXML: values are
// addressed by "/"-separated element paths such as "/event/ip".

#include <cstddef>

#include <tinyxml.h>

// The node reached by following path from start_node, or null. Never changes the tree.
// A path without segments, longer than 511 bytes, or a null argument gives null.
// Safe to call on two threads at once (each on its own tree).
TiXmlNode* FindElementByPath(TiXmlNode* start_node, const char* path);
// As FindElementByPath, creating every missing step as an element.
TiXmlNode* MakeElementByPath(TiXmlNode* start_node, const char* path);

class XmlMessage {
 public:
  XmlMessage();
  // Parses text (UTF-8, up to its first NUL). Safe for any NUL-terminated text.
  // A null text gives an empty document.
  explicit XmlMessage(const char* text);
  XmlMessage(const XmlMessage&) = delete;
  XmlMessage& operator=(const XmlMessage&) = delete;

  // The value (first child) of the node at path, or null. Valid until Clear.
  const char* GetText(const char* path);
  // atoi of the value (saturating outside int), or default_value when absent.
  int GetInt(const char* path, int default_value);
  // 0 when the value was appended, -1 when the path cannot be made.
  int SetText(const char* path, const char* value);
  int SetInt(const char* path, int value);
  // The printed document, tab-indented; owned by the message, valid until the
  // next Print or the message's end. Each Print prints the document once.
  const char* Print();
  void Clear();

  TiXmlDocument document;
  TiXmlPrinter printer;

  // NUL bytes behind the copy that the parser reads: TinyXML may step up to
  // three bytes past the terminator of text that ends inside a UTF-8 sequence.
  static constexpr size_t PARSE_PADDING = 4;
};
