#pragma once
// The XML event message of the discovery protocol, over TinyXML: values are
// addressed by "/"-separated element paths such as "/event/ip".

#include <tinyxml.h>

// The node reached by following path from start_node, or null. Never changes the tree.
TiXmlNode* FindElementByPath(TiXmlNode* start_node, const char* path);
// As FindElementByPath, creating every missing step as an element.
TiXmlNode* MakeElementByPath(TiXmlNode* start_node, const char* path);

class XmlMessage {
 public:
  XmlMessage();
  // Parses text (UTF-8, up to its first NUL). Safe for any NUL-terminated text.
  explicit XmlMessage(const char* text);
  XmlMessage(const XmlMessage&) = delete;
  XmlMessage& operator=(const XmlMessage&) = delete;

  // The value (first child) of the node at path, or null. Valid until Clear.
  const char* GetText(const char* path);
  int GetInt(const char* path, int default_value);
  // 0 when the value was appended, -1 when the path cannot be made.
  int SetText(const char* path, const char* value);
  int SetInt(const char* path, int value);
  // The printed document, tab-indented; owned by the message.
  const char* Print();
  void Clear();

  TiXmlDocument document;
  TiXmlPrinter printer;
};
