// Builds a message from arbitrary paths and values, prints it, reads the print
// back and checks that what was written comes back wherever it must.
//
// Input: records of an operation byte, a path, NUL, a value, NUL. Operations:
// 'i' SetInt (value as decimal), 'm' MakeElementByPath, 'c' Clear, anything
// else SetText.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "discovery/xml_message.h"

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_xml_build: %s\n", what);
    std::abort();
  }
}

// Whether a path addresses anything: at most 511 bytes and one segment or more.
bool PathUsable(const char* path) {
  return std::strlen(path) <= 511 && path[std::strspn(path, "/")] != '\0';
}

bool NameChar(unsigned char c, bool first) {
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  return first ? letter : letter || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}

// A name the parser reads back as the same element name.
bool ReadableName(const std::string& name) {
  if (name.empty()) {
    return false;
  }
  for (size_t i = 0; i < name.size(); ++i) {
    if (!NameChar(static_cast<unsigned char>(name[i]), i == 0)) {
      return false;
    }
  }
  return true;
}

// Printed text is escaped except for bytes from 128 up, which the UTF-8 parser
// reads a whole sequence at a time. A text reads back when those form valid
// UTF-8 and hold none of the marks the parser skips as white space at the
// start of a text (U+FEFF, U+FFFE, U+FFFF).
bool ReadableText(const std::string& text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    size_t length = 0;
    uint32_t code = 0;
    if (*p >= 0xC2 && *p <= 0xDF) {
      length = 2, code = *p & 0x1F;
    } else if (*p >= 0xE0 && *p <= 0xEF) {
      length = 3, code = *p & 0x0F;
    } else if (*p >= 0xF0 && *p <= 0xF4) {
      length = 4, code = *p & 0x07;
    } else {
      return false;
    }
    if (static_cast<size_t>(end - p) < length) {
      return false;
    }
    for (size_t i = 1; i < length; ++i) {
      if ((p[i] & 0xC0) != 0x80) {
        return false;
      }
      code = (code << 6) | (p[i] & 0x3F);
    }
    const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ||
        code == 0xFEFF || code == 0xFFFE || code == 0xFFFF) {
      return false;
    }
    p += length;
  }
  return true;
}

// What the parser keeps of a printed text: spaces are the only white space
// left unescaped, so runs of them become one and the ends are dropped.
std::string Condensed(const std::string& text) {
  std::string result;
  bool space = false;
  for (char c : text) {
    if (c == ' ') {
      space = !result.empty();
      continue;
    }
    if (space) {
      result += ' ';
      space = false;
    }
    result += c;
  }
  return result;
}

// A text made of white space alone (escaped tabs and line breaks included)
// gives no text node.
bool Blank(const std::string& text) {
  for (char c : text) {
    if (!(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')) {
      return false;
    }
  }
  return true;
}

struct Tree {
  bool element = false;
  std::string value;
  std::vector<Tree> children;
};

// The tree as printing and parsing it again must give it. Adjacent texts,
// printed on lines of their own, read back as one text joined by a space;
// whatever hangs below a text is not printed. False when a name or a text
// would not read back as itself.
bool Expected(const TiXmlNode& parent, std::vector<Tree>& out) {
  std::string run;
  bool in_run = false;
  auto end_run = [&] {
    if (in_run && !Blank(run)) {
      out.push_back({false, run, {}});
    }
    run.clear();
    in_run = false;
  };
  for (const TiXmlNode* child = parent.FirstChild(); child; child = child->NextSibling()) {
    if (const TiXmlText* text = child->ToText()) {
      if (!ReadableText(text->ValueStr())) {
        return false;
      }
      const std::string condensed = Condensed(text->ValueStr());
      if (!condensed.empty()) {
        run += in_run && !run.empty() ? " " + condensed : condensed;
      }
      in_run = true;
      continue;
    }
    end_run();
    const TiXmlElement* element = child->ToElement();
    if (element == nullptr || !ReadableName(element->ValueStr())) {
      return false;
    }
    Tree tree{true, element->ValueStr(), {}};
    if (!Expected(*element, tree.children)) {
      return false;
    }
    out.push_back(std::move(tree));
  }
  end_run();
  return true;
}

void Actual(const TiXmlNode& parent, std::vector<Tree>& out) {
  for (const TiXmlNode* child = parent.FirstChild(); child; child = child->NextSibling()) {
    Tree tree{child->ToElement() != nullptr, child->ValueStr(), {}};
    Check(child->ToElement() != nullptr || child->ToText() != nullptr,
          "the print read back holds a node other than elements and texts");
    Actual(*child, tree.children);
    out.push_back(std::move(tree));
  }
}

bool Same(const std::vector<Tree>& a, const std::vector<Tree>& b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].element != b[i].element || a[i].value != b[i].value ||
        !Same(a[i].children, b[i].children)) {
      return false;
    }
  }
  return true;
}

// Takes the text up to the next NUL, or to the end.
std::string Take(const uint8_t*& p, const uint8_t* end) {
  const uint8_t* stop = static_cast<const uint8_t*>(std::memchr(p, 0, end - p));
  if (stop == nullptr) {
    stop = end;
  }
  std::string text(reinterpret_cast<const char*>(p), stop - p);
  p = stop == end ? end : stop + 1;
  return text;
}

const std::string& CheckedPrint(XmlMessage& message) {
  static std::string printed;
  printed = message.Print();
  Check(printed == message.Print(), "a second Print differs from the first");
  Check(printed.empty() || printed.back() == '\n', "the print does not end with a line break");
  return printed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  XmlMessage message;
  for (int records = 0; p < end && records < 64; ++records) {
    const uint8_t operation = *p++;
    const std::string path = Take(p, end);
    const std::string value = Take(p, end);
    const bool usable = PathUsable(path.c_str());

    if (operation == 'c') {
      message.Clear();
      Check(message.document.FirstChild() == nullptr, "Clear left nodes behind");
      continue;
    }
    if (operation == 'm') {
      TiXmlNode* made = MakeElementByPath(&message.document, path.c_str());
      Check((made != nullptr) == usable, "MakeElementByPath disagrees on the path");
      Check(FindElementByPath(&message.document, path.c_str()) == made,
            "FindElementByPath misses the node just made");
      Check(MakeElementByPath(&message.document, path.c_str()) == made,
            "a second MakeElementByPath made another node");
      continue;
    }

    const TiXmlNode* before = FindElementByPath(&message.document, path.c_str());
    const std::string print_before = usable ? std::string() : message.Print();
    const bool first_value = before == nullptr || before->FirstChild() == nullptr;
    if (operation == 'i') {
      const int number =
          static_cast<int>(static_cast<uint32_t>(std::strtoll(value.c_str(), nullptr, 10)));
      const int result = message.SetInt(path.c_str(), number);
      Check(result == (usable ? 0 : -1), "SetInt disagrees on the path");
      if (result == 0 && first_value) {
        Check(message.GetInt(path.c_str(), number ^ 1) == number, "SetInt does not read back");
        const char* text = message.GetText(path.c_str());
        Check(text != nullptr && text == std::to_string(number),
              "SetInt wrote something else than its decimal text");
      }
    } else {
      const int result = message.SetText(path.c_str(), value.c_str());
      Check(result == (usable ? 0 : -1), "SetText disagrees on the path");
      if (result == 0) {
        const char* read = message.GetText(path.c_str());
        Check(read != nullptr, "SetText leaves no value");
        Check(!first_value || value == read, "the first SetText does not read back");
      }
    }
    if (!usable) {
      Check(message.Print() == print_before, "a refused path changed the tree");
    }
  }

  const std::string printed = CheckedPrint(message);
  XmlMessage received(printed.c_str());
  std::vector<Tree> expected;
  if (Expected(message.document, expected)) {
    std::vector<Tree> actual;
    Actual(received.document, actual);
    Check(Same(expected, actual), "the print does not read back as the message");
  }
  return 0;
}
