/*
 * Pins down how XmlMessage parses, builds and prints small event documents on top of TinyXML, and
 * how FindElementByPath and MakeElementByPath walk slash-separated paths. The usual route is to
 * parse or build a message, ask it for a path, and compare through Read and Printed, which copy
 * the result into strings. Tables of cases run under SCOPED_TRACE, so a failure names the entry it
 * came from. The GuardedText fixture places its input right before an inaccessible page, which
 * turns a read beyond the terminator into a crash. No test leaves state behind for another, so
 * they can run in any order.
 */
#include "discovery/xml_message.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

namespace {

// nullopt stands for a null result.
using Text = std::optional<std::string>;

// Keeps a null result apart from an empty text, which a plain string could not do. The null test
// must come first, since building a std::string from a null pointer is undefined.
Text Read(XmlMessage& message, const char* path) {
  const char* text = message.GetText(path);
  return text != nullptr ? Text(text) : std::nullopt;
}

// Returns a copy, so the comparison works by value and does not depend on what a later change or
// another Print does to the message.
std::string Printed(XmlMessage& message) {
  return message.Print();
}

// A literal with NUL bytes inside, all of it.
template <size_t N>
std::string Bytes(const char (&literal)[N]) {
  // N counts the terminator the compiler adds, so N - 1 drops only that one. Giving the length
  // keeps the inner NULs, where the constructor without a length would stop at the first.
  return std::string(literal, N - 1);
}

const std::string kSearchRequest =
    "<event>\n"
    "\t<active>search</active>\n"
    "\t<type>req</type>\n"
    "</event>\n";

// Compares against raw bytes as well as kSearchRequest, so an edit to the string constant alone
// cannot shift the wire format unnoticed. Tabs, newlines and the final newline all count: 60
// bytes.
TEST(XmlMessageTest, SearchRequestPrintsTheExactDatagram) {
  XmlMessage request;
  ASSERT_EQ(request.SetText("/event/active", "search"), 0);
  ASSERT_EQ(request.SetText("/event/type", "req"), 0);

  const unsigned char expected[] = {
      0x3c, 0x65, 0x76, 0x65, 0x6e, 0x74, 0x3e, 0x0a, 0x09, 0x3c, 0x61, 0x63, 0x74, 0x69, 0x76,
      0x65, 0x3e, 0x73, 0x65, 0x61, 0x72, 0x63, 0x68, 0x3c, 0x2f, 0x61, 0x63, 0x74, 0x69, 0x76,
      0x65, 0x3e, 0x0a, 0x09, 0x3c, 0x74, 0x79, 0x70, 0x65, 0x3e, 0x72, 0x65, 0x71, 0x3c, 0x2f,
      0x74, 0x79, 0x70, 0x65, 0x3e, 0x0a, 0x3c, 0x2f, 0x65, 0x76, 0x65, 0x6e, 0x74, 0x3e, 0x0a};
  // The expected array has no terminator, so the lengths are compared first; only then may memcmp
  // read sizeof expected bytes from the printed text.
  const char* printed = request.Print();
  ASSERT_EQ(std::strlen(printed), sizeof expected);
  EXPECT_EQ(std::memcmp(printed, expected, sizeof expected), 0);
  EXPECT_EQ(std::string(printed), kSearchRequest);

  // A second Print gives the document once more, not twice over.
  EXPECT_EQ(Printed(request), kSearchRequest);
}

// Empty segments are dropped, so leading, trailing and repeated slashes make no difference. Names
// must match whole and in case: "/event/i" and "/event/ipx" both miss. "/ip" misses too, because
// the walk starts at the children of the document and does not search deeper.
TEST(XmlMessageTest, PathFormsAddressTheSameNode) {
  XmlMessage message("<event><ip>10.0.0.1</ip><mac>m</mac></event>");
  TiXmlNode* ip = FindElementByPath(&message.document, "/event/ip");
  ASSERT_NE(ip, nullptr);

  const struct {
    const char* path;
    bool finds_ip;
  } cases[] = {
      {"/event/ip", true},  {"event/ip", true},   {"//event//ip", true}, {"/event/ip/", true},
      {"event///ip///", true}, {"/Event/ip", false}, {"/event/IP", false}, {"/event/i", false},
      {"/event/ipx", false}, {"/ip", false},       {"", false},           {"/", false},
      {"///", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Compares the node pointer itself, so an equal-looking node elsewhere in the tree would not
    // pass.
    EXPECT_EQ(FindElementByPath(&message.document, c.path), c.finds_ip ? ip : nullptr);
    EXPECT_EQ(Read(message, c.path), c.finds_ip ? Text("10.0.0.1") : std::nullopt);
  }

  // Making an existing path creates nothing and gives the node already there.
  EXPECT_EQ(MakeElementByPath(&message.document, "event//ip/"), ip);
  EXPECT_EQ(Printed(message), "<event>\n\t<ip>10.0.0.1</ip>\n\t<mac>m</mac>\n</event>\n");
}

// A path needs at least one named segment to create anything. The setters report -1 in that case,
// and the empty document shows that the refusal came before any node was added. A fresh message
// per path keeps one case from hiding another.
TEST(XmlMessageTest, PathWithoutSegmentsAddsNothing) {
  for (const char* path : {"", "/", "//"}) {
    SCOPED_TRACE(path);
    XmlMessage message;
    EXPECT_EQ(MakeElementByPath(&message.document, path), nullptr);
    EXPECT_EQ(message.SetText(path, "x"), -1);
    EXPECT_EQ(message.SetInt(path, 1), -1);
    EXPECT_EQ(message.document.FirstChild(), nullptr);
  }
}

TEST(XmlMessageTest, PathOfMoreThan511BytesAddressesNothing) {
  // Same two segments either way; only the separator run makes it longer.
  auto path_of_length = [](size_t length) {
    std::string path = "/event";
    // The 3 is the size of "/ip". For length 511 this adds 511 - 6 - 3 = 502 slashes, and 6 + 502
    // + 3 gives 511 again.
    path += std::string(length - path.size() - 3, '/');
    return path + "/ip";
  };
  const std::string fits = path_of_length(511);
  const std::string too_long = path_of_length(512);
  ASSERT_EQ(fits.size(), 511u);

  XmlMessage message;
  // The refused calls come first, while the document is empty, so even a lone "event" element left
  // behind by them would show.
  EXPECT_EQ(message.SetText(too_long.c_str(), "x"), -1);
  EXPECT_EQ(message.document.FirstChild(), nullptr);
  EXPECT_EQ(MakeElementByPath(&message.document, too_long.c_str()), nullptr);
  EXPECT_EQ(message.document.FirstChild(), nullptr);

  EXPECT_EQ(message.SetText(fits.c_str(), "10.0.0.1"), 0);
  EXPECT_EQ(Read(message, "/event/ip"), "10.0.0.1");
  EXPECT_EQ(Read(message, fits.c_str()), "10.0.0.1");
  // By now /event/ip exists and the 511-byte path reaches it, so the missing text and the fallback
  // -5 come from the length alone, not from an absent node.
  EXPECT_EQ(Read(message, too_long.c_str()), std::nullopt);
  EXPECT_EQ(message.GetInt(too_long.c_str(), -5), -5);
}

// Null is an ordinary refusal for each argument tried here: lookups give null, GetInt its
// fallback, the setters -1, and a message built from null is an empty document that prints as "".
TEST(XmlMessageTest, NullArgumentsAreRefused) {
  XmlMessage empty(nullptr);
  EXPECT_EQ(empty.document.FirstChild(), nullptr);
  EXPECT_EQ(Printed(empty), "");

  XmlMessage message("<event><ip>1</ip></event>");
  EXPECT_EQ(FindElementByPath(nullptr, "event"), nullptr);
  EXPECT_EQ(MakeElementByPath(nullptr, "event"), nullptr);
  EXPECT_EQ(FindElementByPath(&message.document, nullptr), nullptr);
  EXPECT_EQ(MakeElementByPath(&message.document, nullptr), nullptr);
  EXPECT_EQ(message.GetText(nullptr), nullptr);
  EXPECT_EQ(message.GetInt(nullptr, 9), 9);
  EXPECT_EQ(message.SetText(nullptr, "x"), -1);
  EXPECT_EQ(message.SetInt(nullptr, 1), -1);
  // A refused value leaves no half-made path behind.
  EXPECT_EQ(message.SetText("/event/mac", nullptr), -1);
  EXPECT_EQ(Printed(message), "<event>\n\t<ip>1</ip>\n</event>\n");
}

// GetText gives the value of the first child, whatever kind of node that is. Hence an element
// without children has no text at all, and white space alone counts as no child. Around a text
// white space is trimmed, and inside it a run shrinks to one space: "ab", two spaces, a newline,
// two spaces, "cd" reads as "ab cd". Entities and character references are decoded.
TEST(XmlMessageTest, GetTextReadsTheFirstChildOfTheNode) {
  const struct {
    const char* text;
    const char* path;
    Text expected;
  } cases[] = {
      {"<event><ip>10.0.0.1</ip></event>", "/event/ip", "10.0.0.1"},
      {"<event><ip> \r\n\t10.0.0.1 \n </ip></event>", "/event/ip", "10.0.0.1"},
      {"<event><id>ab  \n  cd</id></event>", "/event/id", "ab cd"},
      {"<event><id>a&amp;b&lt;&#x41;&#66;</id></event>", "/event/id", "a&b<AB"},
      {"<event><ip/></event>", "/event/ip", std::nullopt},
      {"<event><ip></ip></event>", "/event/ip", std::nullopt},
      {"<event><ip> \r\n\t </ip></event>", "/event/ip", std::nullopt},
      {"<event><ip>1</ip></event>", "/event/mac", std::nullopt},
      // An element holding elements gives the name of its first child.
      {"<event><active>search</active><type>ack</type></event>", "/event", "active"},
      // Attributes, other elements and the order of items do not matter.
      {"<event><x>1</x><mac a=\"1\">m</mac><ip>i</ip></event>", "/event/mac", "m"},
      // The first of several equal names wins.
      {"<event><ip>first</ip><ip>second</ip></event>", "/event/ip", "first"},
      // Steps match by value whatever the node kind: a text, a comment.
      {"<a>b<c>d</c></a>", "a/c", "d"},
      {"<event><!--note--><ip>1</ip></event>", "/event", "note"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    XmlMessage message(c.text);
    EXPECT_EQ(Read(message, c.path), c.expected);
  }

  // Root a holding the text b: the path a/b reaches that text node.
  XmlMessage message("<a>b</a>");
  // Path steps compare node values, not just element names, so the text "b" can itself be the last
  // step. Asking it for its own text then finds nothing.
  TiXmlNode* node = FindElementByPath(&message.document, "a/b");
  ASSERT_NE(node, nullptr);
  EXPECT_NE(node->ToText(), nullptr);
  EXPECT_STREQ(node->Value(), "b");
  EXPECT_EQ(Read(message, "a/b"), std::nullopt);  // a text node has no child
}

// A parse error does not discard the nodes read before it, so a cut or dirty datagram still yields
// its leading items. Code that reads a message must therefore test each item for null rather than
// expect all or nothing.
TEST(XmlMessageTest, DamagedOrUnusualDatagramsYieldWhatWasRead) {
  const struct {
    const char* name;
    // A std::string rather than a pointer, so that the entries made by Bytes keep what follows
    // their NUL.
    std::string text;
    Text active;
    Text type;
  } cases[] = {
      {"no end tag of event", "<event><active>search</active><type>ack</type>", "search", "ack"},
      {"last text without its end tag", "<event><active>search</active><type>ack", "search",
       "ack"},
      {"broken inside a tag", "<event><active>search</active><ty", "search", std::nullopt},
      {"trailing garbage", "<event><active>search</active><type>ack</type></event>&<<", "search",
       "ack"},
      {"declaration", "<?xml version=\"1.0\"?>\n<event><active>search</active></event>", "search",
       std::nullopt},
      {"declaration naming another encoding",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><event><active>search</active>"
       "<type>\xC3\xA9</type></event>",
       "search", "\xC3\xA9"},
      {"byte-order mark", "\xEF\xBB\xBF<event><active>search</active><type>ack</type></event>",
       "search", "ack"},
      {"not XML", "search ack", std::nullopt, std::nullopt},
      {"empty", "", std::nullopt, std::nullopt},
      {"white space only", " \r\n\t", std::nullopt, std::nullopt},
      // The text ends at its first NUL, even when the byte before it starts a
      // multi-byte sequence that a bare parse would finish behind the NUL.
      {"NUL inside", Bytes("<event><active>search</active>\0<type>ack</type>"),
       "search", std::nullopt},
      {"NUL behind a lead byte",
       Bytes("<event><active>search\xC2\0</active><type>ack</type></event>"),
       "search\xC2", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only a pointer is handed over, with no length, so the first NUL decides where the message
    // ends. In the entry "NUL inside" the type element lies behind it and must not be found.
    XmlMessage message(c.text.c_str());
    EXPECT_EQ(Read(message, "/event/active"), c.active);
    EXPECT_EQ(Read(message, "/event/type"), c.type);
  }
}

// SetText appends a text node and does not replace the one already there. GetText looks at the
// first child, so it goes on returning "first"; setting a path twice is no way to change a value.
// With two children the element is also printed over several lines.
TEST(XmlMessageTest, SecondSetTextAddsASecondText) {
  XmlMessage message;
  ASSERT_EQ(message.SetText("/event/ip", "first"), 0);
  ASSERT_EQ(message.SetText("/event/ip", "second"), 0);
  EXPECT_EQ(Read(message, "/event/ip"), "first");
  EXPECT_EQ(Printed(message),
            "<event>\n"
            "\t<ip>\n"
            "\t\tfirst\n"
            "\t\tsecond\n"
            "\t</ip>\n"
            "</event>\n");
}

// A parsed document can be added to like a built one, and new elements go behind the existing
// ones. Setting "" still adds a text node, which prints as a start and an end tag, while an
// element made without any text prints as a single empty tag.
TEST(XmlMessageTest, ReceivedMessageCanBeExtendedAndPrinted) {
  XmlMessage message("<event><active>search</active></event>");
  ASSERT_EQ(message.SetText("/event/type", "ack"), 0);
  ASSERT_EQ(message.SetText("/event/empty", ""), 0);
  EXPECT_EQ(Printed(message),
            "<event>\n\t<active>search</active>\n\t<type>ack</type>\n\t<empty></empty>\n</event>\n");
  TiXmlNode* bare = MakeElementByPath(&message.document, "/event/bare");
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(Printed(message),
            "<event>\n\t<active>search</active>\n\t<type>ack</type>\n\t<empty></empty>\n"
            "\t<bare />\n</event>\n");
}

// Print followed by a parse must return the same value. Control characters are written as
// two-digit hex references, so 0x1F becomes &#x1F;. Bare tabs and newlines would be taken for
// white space on reading and lost. UTF-8 bytes and 0x7F pass through as they are.
TEST(XmlMessageTest, PrintEscapesValuesSoTheyReadBackUnchanged) {
  const struct {
    const char* value;
    const char* printed;
  } cases[] = {
      {"a&b<c>d", "a&amp;b&lt;c&gt;d"},
      {"\"q\" 'a'", "&quot;q&quot; &apos;a&apos;"},
      {"t\tn\nr\r\x01\x1F", "t&#x09;n&#x0A;r&#x0D;&#x01;&#x1F;"},
      {"caf\xC3\xA9 \x7F", "caf\xC3\xA9 \x7F"},
      // Looks like a reference but is plain text: it must not turn into "A".
      {"&#x41;", "&amp;#x41;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    XmlMessage message;
    ASSERT_EQ(message.SetText("/e/v", c.value), 0);
    const std::string printed = Printed(message);
    EXPECT_EQ(printed, std::string("<e>\n\t<v>") + c.printed + "</v>\n</e>\n");

    // The printed text goes through a second message, so escaping and decoding are tested against
    // each other and not only against the table.
    XmlMessage received(printed.c_str());
    EXPECT_EQ(Read(received, "/e/v"), c.value);
  }
}

// GetInt falls back only when the path has no text. A text that does not begin with a number gives
// 0 instead, so a caller cannot tell "abc" from "0" by the result.
TEST(XmlMessageTest, IntegersAreDecimalTexts) {
  XmlMessage built;
  const int values[] = {0, 7, -42, INT_MAX, INT_MIN};
  for (size_t i = 0; i < std::size(values); ++i) {
    const int value = values[i];
    // Each value gets a path of its own, /n/v0 to /n/v4, so no value can be read in place of
    // another.
    const std::string path = "/n/v" + std::to_string(i);
    ASSERT_EQ(built.SetInt(path.c_str(), value), 0);
    EXPECT_EQ(Read(built, path.c_str()), std::to_string(value));
    EXPECT_EQ(built.GetInt(path.c_str(), 99), value);
  }
  EXPECT_EQ(built.GetInt("/n/missing", 99), 99);
  // A second fallback shows that the caller's argument is returned and not some fixed number.
  EXPECT_EQ(built.GetInt("/n/missing", -1), -1);

  // Reading stops at the first character that cannot continue a decimal number: "12ab" gives 12,
  // "0x10" stops at the x and gives 0, and "- 3" gives 0 because a space follows the sign. The
  // fallback 99 is no expected result, so its use would show.
  const struct {
    const char* text;
    int expected;
  } cases[] = {
      {"<v>12ab</v>", 12},   {"<v>abc</v>", 0},     {"<v>-7</v>", -7},
      {"<v>+5</v>", 5},      {"<v> 33 </v>", 33},   {"<v>- 3</v>", 0},
      {"<v>0x10</v>", 0},    {"<v>2147483647</v>", INT_MAX},
      {"<v>-2147483648</v>", INT_MIN},
      // Beyond int: saturated rather than left to chance.
      {"<v>99999999999</v>", INT_MAX}, {"<v>-99999999999999999999999</v>", INT_MIN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    XmlMessage message(c.text);
    EXPECT_EQ(message.GetInt("v", 99), c.expected);
  }
}

// After Clear the message must act like a new one: lookups miss, Print gives "", and a request
// built in it prints byte for byte as from a fresh message. The read before Clear proves that the
// later misses are its effect.
TEST(XmlMessageTest, ClearEmptiesTheDocument) {
  XmlMessage message("<event><active>search</active><type>ack</type></event>");
  ASSERT_EQ(Read(message, "/event/type"), "ack");
  message.Clear();
  EXPECT_EQ(Read(message, "/event"), std::nullopt);
  EXPECT_EQ(Read(message, "/event/active"), std::nullopt);
  EXPECT_EQ(Read(message, "/event/type"), std::nullopt);
  EXPECT_EQ(message.GetInt("/event/type", 3), 3);
  EXPECT_EQ(Printed(message), "");

  ASSERT_EQ(message.SetText("/event/active", "search"), 0);
  ASSERT_EQ(message.SetText("/event/type", "req"), 0);
  EXPECT_EQ(Printed(message), kSearchRequest);
}

TEST(XmlMessageTest, PathLookupsOnTwoThreadsStayApart) {
  // The dialog's thread builds a request while the discovery thread reads an
  // answer; a tokenizer with shared state would mix their segments up. Each
  // thread goes on until both have done their rounds, so they overlap.
  constexpr int kRounds = 100000;
  std::atomic<int> started{0};
  std::atomic<int> finished{0};
  std::atomic<int> wrong{0};
  // Both threads wait until started reaches 2, so neither can finish its rounds before the other
  // begins. A thread adds to finished once, at round 100000, and then keeps running until the
  // other has done so too. Failures are only counted here and checked after the joins.
  auto run = [&](auto&& round) {
    started.fetch_add(1);
    while (started.load() < 2) {
      std::this_thread::yield();
    }
    for (int i = 0; finished.load() < 2; ++i) {
      if (!round()) {
        wrong.fetch_add(1);
      }
      if (i + 1 == kRounds) {
        finished.fetch_add(1);
      }
    }
  };

  XmlMessage answer("<event><active>search</active><type>ack</type><ip>10.1.2.3</ip></event>");
  // Only this thread touches answer until the join. The second path has doubled and trailing
  // slashes, so the splitting of paths is exercised as well as the lookup.
  std::thread reader(run, [&answer] {
    const char* ip = answer.GetText("/event/ip");
    const char* type = answer.GetText("event//type/");
    return ip != nullptr && std::strcmp(ip, "10.1.2.3") == 0 && type != nullptr &&
           std::strcmp(type, "ack") == 0;
  });
  // A new message each round makes this thread create four levels of elements and then look them
  // up, which runs both path functions against the reader's lookups.
  std::thread builder(run, [] {
    XmlMessage request;
    request.SetText("/x/y/z/active", "search");
    const char* value = request.GetText("x/y/z/active");
    return value != nullptr && std::strcmp(value, "search") == 0;
  });
  reader.join();
  builder.join();
  EXPECT_EQ(wrong.load(), 0);
}

// TinyXML parses nested elements recursively, so the deepest nesting a datagram can carry is what
// costs the most stack. No end tags are written, which fits the most levels into the cap.
TEST(XmlMessageTest, DatagramOfNestedElementsUpToTheSizeCapParses) {
  constexpr size_t kDatagramCap = 2047;
  std::string open;
  // Adds "<a>" until one more would leave no room for the "x": it stops at 2046 bytes, which is
  // 682 elements, and the text then fills the cap of 2047 exactly.
  while (open.size() + 3 < kDatagramCap) {
    open += "<a>";
  }
  const std::string text = open + "x";
  ASSERT_LE(text.size(), kDatagramCap);

  XmlMessage message(text.c_str());
  size_t depth = 0;
  const TiXmlNode* node = &message.document;
  // The ToElement test ends the descent at the innermost element, whose child is the text "x";
  // without it the text node would be counted as a level.
  while (node->FirstChild() != nullptr && node->FirstChild()->ToElement() != nullptr) {
    node = node->FirstChild();
    ++depth;
  }
  EXPECT_EQ(depth, open.size() / 3);
  ASSERT_NE(node->FirstChild(), nullptr);
  EXPECT_STREQ(node->FirstChild()->Value(), "x");
}

// Two pages, the second inaccessible: a text placed by Place ends with its NUL
// on the last readable byte, so any read behind the terminator faults.
class GuardedText : public ::testing::Test {
 protected:
  // base_ is stored before mprotect is checked, so TearDown unmaps the pages even if the
  // protection fails. If mmap fails it stays null and there is nothing to unmap. The size comes
  // from sysconf because protection works in whole pages.
  void SetUp() override {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* base = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                      -1, 0);
    ASSERT_NE(base, MAP_FAILED);
    base_ = static_cast<char*>(base);
    ASSERT_EQ(mprotect(base_ + page_, page_, PROT_NONE), 0);
  }
  void TearDown() override {
    if (base_ != nullptr) {
      munmap(base_, 2 * page_);
    }
  }
  // With a page of 4096 bytes, a 5-byte text starts at offset 4090 and its NUL lands on 4095. The
  // text and its NUL must fit in one page. Each call writes over the same page, so an earlier
  // pointer no longer gives its own text.
  const char* Place(const std::string& text) {
    char* start = base_ + page_ - (text.size() + 1);
    std::memcpy(start, text.c_str(), text.size() + 1);
    return start;
  }

  size_t page_ = 0;
  char* base_ = nullptr;
};

// Datagrams that end inside a multi-byte UTF-8 sequence, in text and in an
// attribute value; the five items before the break must still be readable.
const std::string kCutAnswers[] = {
    "<a>&\xCB",
    "<?xml version=\"1.0\"?><a>x\xF0",
    "<event><active>search</active><type>ack</type><ip>10.0.0.1\xC2",
    "<event><active>search</active><type>ack</type><ip>10.0.0.1</ip><mac>m\xE0\x80",
    "<event><active>search</active><type>ack</type><ip>10.0.0.1</ip><mac>m\xF4\x8F\x80",
    "<event><active>search</active><type>ack</type><ip>10.0.0.1</ip><mac a=\"\xF0",
    "<event><active>search</active><type>ack</type><ip>10.0.0.1</ip><mac a='x\xE1\x80",
};

TEST_F(GuardedText, TextEndingInsideAUtf8SequenceIsNotReadPastItsEnd) {
  for (const std::string& text : kCutAnswers) {
    SCOPED_TRACE(text);
    XmlMessage message(Place(text));
    // The first two entries hold no event items; for them, returning from the constructor without
    // a fault is the whole test.
    if (text.rfind("<event>", 0) == 0) {
      EXPECT_EQ(Read(message, "/event/active"), "search");
      EXPECT_EQ(Read(message, "/event/type"), "ack");
      // One entry breaks off inside the ip itself, so a stray byte may follow the address; only
      // its 8 characters are compared. A missing ip becomes "" and fails.
      EXPECT_EQ(Read(message, "/event/ip").value_or("").substr(0, 8), "10.0.0.1");
    }
  }
}

TEST_F(GuardedText, BareTinyXmlParseWouldReadPastTheEnd) {
  // Shows that the guard page catches the library's over-read, so the test
  // above proves something; a TinyXML that stops over-reading ends up here.
  int survived = 0;
  for (const std::string& text : kCutAnswers) {
    const char* placed = Place(text);
    // The parse is expected to crash, so it runs in a child process and the parent reads the
    // outcome from its exit status.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      // Default handlers make a fault end the child by that signal, which WIFSIGNALED looks for.
      // An inherited handler could turn it into an ordinary exit.
      std::signal(SIGSEGV, SIG_DFL);
      std::signal(SIGBUS, SIG_DFL);
      TiXmlDocument document;
      document.Parse(placed, nullptr, TIXML_ENCODING_UTF8);
      // Leaves without running exit handlers or flushing the output buffers copied from the
      // parent, which would otherwise print twice.
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      ++survived;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status)) << text;
    }
  }
  if (survived == static_cast<int>(std::size(kCutAnswers))) {
    GTEST_SKIP() << "this TinyXML does not read past the terminator";
  }
  // Either every entry faults or none does; a mixture fails here, since some entries would then
  // prove nothing in the test above.
  EXPECT_EQ(survived, 0);
}

TEST_F(GuardedText, PublishedParserFaultsStayFixed) {
  // A lone 0xEF near the end once sent the parser's position counter into an
  // endless loop; a NUL right after white space in a declaration tripped an
  // assertion. Either would hang or abort here.
  const struct {
    const char* text;
    Text active;
  } cases[] = {
      {"<a>\xEF", std::nullopt},
      {"<a>x\xEF\xBB", std::nullopt},
      {"\xEF", std::nullopt},
      {"<event><active>search</active><type>\xEF", "search"},
      {"<event><active>search</active><type>ack</type>\xEF", "search"},
      {"<?xml ", std::nullopt},
      {"<?xml version=\"1.0\" ", std::nullopt},
      {"<?xml version=\"1.0\"\t\n", std::nullopt},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\" ", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Coming back from the constructor is the main check; the lookup then shows that items before
    // the damage survived.
    XmlMessage message(Place(c.text));
    EXPECT_EQ(Read(message, "/event/active"), c.active);
  }
}

}  // namespace
