/*
 * Exercises a pull reader for XML, the helpers that decode what it returns, and a markup writer.
 * The reader is driven by repeated calls to next until it yields the end event or fails with a
 * description. Faults in the document's outline, such as a second root, do not stop it and are
 * fetched separately. References and attribute values come back raw, and their own functions
 * resolve them or describe what is wrong.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "readwrite/xml/markup_writer.hpp"
#include "readwrite/xml/pull_reader.hpp"

namespace {

using namespace qvx::io::xml;

// Every event as "kind:name" or "kind:text", or the failure as "fail:description" at the end.
std::vector<std::string> events(std::string_view doc, bool trim = true) {
  // With trim on, blanks at the ends of a text run are dropped and a run of nothing but blanks
  // gives no event.
  PullReader r(doc, trim);
  std::vector<std::string> out;
  Event ev;
  // The loop ends at the end event, which adds nothing to the list, or at the first failure, which
  // is therefore the last entry.
  for (;;) {
    if (!r.next(ev)) {
      out.push_back("fail:" + r.error());
      return out;
    }
    switch (ev.kind) {
      case EventKind::start: out.push_back("start:" + std::string(ev.name)); break;
      case EventKind::end: out.push_back("end:" + std::string(ev.name)); break;
      case EventKind::empty: out.push_back("empty:" + std::string(ev.name)); break;
      case EventKind::text: out.push_back("text:" + std::string(ev.text)); break;
      case EventKind::reference: out.push_back("ref:" + std::string(ev.name)); break;
      case EventKind::cdata: out.push_back("cdata:" + std::string(ev.text)); break;
      case EventKind::comment: out.push_back("comment:" + std::string(ev.text)); break;
      case EventKind::declaration: out.push_back("decl"); break;
      case EventKind::instruction: out.push_back("pi:" + std::string(ev.text)); break;
      case EventKind::doctype: out.push_back("doctype"); break;
      case EventKind::eof: return out;
    }
  }
}

using V = std::vector<std::string>;

// A leading byte order mark gives no event, and blanks before the bracket of a closing tag are not
// part of its name. A reference splits the text around it, so one run of characters becomes text,
// reference, text. A double hyphen inside a comment is accepted.
TEST(XmlPullReader, EventsOfAWellFormedDocument) {
  EXPECT_EQ(events("\xEF\xBB\xBF<?xml version=\"1.0\"?><a x='1'>\n  <b/> x &amp;y <!-- a -- b --><![CDATA[<raw>]]>"
                   "<?pi data?></a >"),
            (V{"decl", "start:a", "empty:b", "text:x", "ref:amp", "text:y", "comment: a -- b ", "cdata:<raw>",
               "pi:pi data", "end:a"}));
  // Untrimmed runs keep their blanks, and white space between tags is a run of its own.
  EXPECT_EQ(events("<a> x &lt; y </a>", false), (V{"start:a", "text: x ", "ref:lt", "text: y ", "end:a"}));
  EXPECT_EQ(events("<a>\n  <b/>\n</a>", false), (V{"start:a", "text:\n  ", "empty:b", "text:\n", "end:a"}));
  // Text before the first tag and after the last one.
  EXPECT_EQ(events(" lead <a/> tail&lt;", false), (V{"text: lead ", "empty:a", "text: tail", "ref:lt"}));
  // The events helper does not ask for outline faults, so a document without a root element reads
  // through to its end here.
  EXPECT_EQ(events("lead"), (V{"text:lead"}));
  // A '>' inside a quoted value does not end the tag.
  EXPECT_EQ(events("<a t=\"x>y\" u='>'/>"), (V{"empty:a"}));
}

// The outline faults a whole read meets, in order; the reader goes on past each.
std::vector<std::string> structure_faults(std::string_view doc, bool trim) {
  // The doc view must stay valid while the reader is in use, since the document is handed over
  // without an owning string here.
  PullReader r(doc, trim);
  std::vector<std::string> out;
  Event ev;
  // The cap of 1000 pulls turns a reader that never reaches its end into a failed comparison
  // instead of a hung test.
  for (int i = 0; i < 1000 && r.next(ev); ++i) {
    // Taking the fault also clears it, so each one lands in the list once.
    if (r.structure_fault_pending()) out.push_back(r.take_structure_fault());
    if (ev.kind == EventKind::eof) {
      // Further pulls at the end report nothing again.
      r.next(ev);
      EXPECT_FALSE(r.structure_fault_pending());
      break;
    }
  }
  return out;
}

TEST(XmlPullReader, OutlineFaultsAreReportedOnceEach) {
  // When elements are left open, the innermost one is named. Extra roots are reported once, for
  // the first, and so is text after the root. Text inside a second root, like "y z", is not text
  // after the root. Blank text and an empty CDATA section may follow the root freely.
  const std::pair<const char*, V> cases[] = {
      {"<a><b/>", {"element `a` left open at end of input"}},
      {"<a><b>x", {"element `b` left open at end of input"}},
      {"", {"no root element"}},
      {"<?xml version=\"1.0\"?>\n<!-- c -->\n", {"no root element"}},
      {"<a/> x", {"text after the root element"}},
      {"<a></a>&amp;", {"text after the root element"}},
      {"<a/><![CDATA[x]]>", {"text after the root element"}},
      {"<a/><b/><c/>", {"second root element `b`"}},
      {"<a/> x <b> y z", {"text after the root element", "second root element `b`",
                          "element `b` left open at end of input"}},
      // What may follow the root, and what precedes it, is no fault.
      {"<a/>\n \t<!-- c --><?pi x?><![CDATA[]]>\n", {}},
      {"<a><b/>text</a>", {}},
      {"\xEF\xBB\xBF<a/>", {}},
  };
  // Both modes are needed: blank text after the root shows up as an event just when trimming is
  // off, and it must not become a fault then.
  for (const auto& [doc, want] : cases)
    for (bool trim : {true, false}) EXPECT_EQ(structure_faults(doc, trim), want) << doc << " trim=" << trim;
}

TEST(XmlPullReader, FailuresAndTheirDescriptions) {
  // An open quote swallows the closing bracket, so a tag with an unfinished value counts as not
  // closed. A reference may not run past the next opening bracket, so a semicolon further on does
  // not complete it. A mismatched end tag names the innermost open element as the expected one.
  const std::pair<const char*, const char*> cases[] = {
      {"<a></b>", "ill-formed document: expected `</a>`, but `</b>` was found"},
      {"<a><b></a>", "ill-formed document: expected `</b>`, but `</a>` was found"},
      {"</b>", "ill-formed document: close tag `</b>` does not match any open tag"},
      {"<a", "syntax error: tag not closed: `>` not found before end of input"},
      {"<a x='1>", "syntax error: tag not closed: `>` not found before end of input"},
      {"<a>x</a", "syntax error: tag not closed: `>` not found before end of input"},
      {"<!-- x", "syntax error: comment not closed: `-->` not found before end of input"},
      {"<![CDATA[x", "syntax error: CDATA not closed: `]]>` not found before end of input"},
      {"<!x>", "syntax error: unknown or missed symbol in markup"},
      {"<>", "syntax error: unknown or missed symbol in markup"},
      {"<a>&amp", "ill-formed document: entity or character reference not closed: `;` not found before end of input"},
      {"<a>&amp <b/>;</a>", "ill-formed document: entity or character reference not closed: `;` not found before `<`"},
      {"<!DOCTYPE a [<!ENTITY x 'y'>", "syntax error: DOCTYPE not closed: `>` not found before end of input"},
  };
  for (auto [doc, description] : cases) {
    // Events read before the failure, such as the start of a, come first in the list, so just the
    // last entry is compared.
    const V got = events(doc);
    // Calling back() on an empty vector is undefined, so the test has to stop here if nothing was
    // returned.
    ASSERT_FALSE(got.empty()) << doc;
    EXPECT_EQ(got.back(), std::string("fail:") + description) << doc;
  }
}

TEST(XmlPullReader, ADoctypeIsSkippedWithoutDefiningAnything) {
  // Entity declarations, quoted '>' and ']' and a comment inside the subset are stepped over; the
  // entity stays an unresolved reference.
  const char* doc =
      "<!DOCTYPE g [<!ENTITY a \"x>]\"><!-- ]> --><!ENTITY b '&a;&a;'>]><g>&b;</g>";
  EXPECT_EQ(events(doc), (V{"doctype", "start:g", "ref:b", "end:g"}));
  std::string out;
  // The declaration of b in the skipped subset left no trace: resolving the name reports it as
  // unknown, and its nested references are not expanded.
  EXPECT_EQ(resolve_general_ref("b", out), std::optional<std::string>("unrecognized entity `b`"));
}

TEST(XmlPullReader, DeepNestingCostsNoRecursion) {
  std::string doc;
  // At 200000 levels a reader that used a stack frame per element would risk exhausting the call
  // stack, so the open elements have to be tracked in the reader's own storage.
  constexpr int kDepth = 200000;
  for (int i = 0; i < kDepth; ++i) doc += "<n>";
  // The copy is taken before the end tags are added; doc itself stays unclosed for the mismatch
  // check at the end.
  std::string closed = doc;
  for (int i = 0; i < kDepth; ++i) closed += "</n>";
  PullReader r(closed);
  Event ev;
  std::size_t max_depth = 0, count = 0;
  while (r.next(ev) && ev.kind != EventKind::eof) {
    // The depth is read after each event, so the last start tag shows the full 200000 and the end
    // tags count back down from there.
    max_depth = std::max(max_depth, r.depth());
    ++count;
  }
  EXPECT_TRUE(r.error().empty());
  // One start and one end event per element, 400000 in all.
  EXPECT_EQ(count, 2u * kDepth);
  EXPECT_EQ(max_depth, static_cast<std::size_t>(kDepth));
  EXPECT_EQ(events(doc + "</m>").back(), "fail:ill-formed document: expected `</n>`, but `</m>` was found");
}

TEST(XmlPullReader, ALongTextOfReferencesIsOnePass) {
  // 400000 references with no '<' after them: each run must not search the rest of the text.
  std::string doc = "<a>";
  // Each repetition adds six bytes, 2.4 million in total. A search from each text run to the end
  // of the input would touch over a million bytes on average, 400000 times over.
  for (int i = 0; i < 400000; ++i) doc += "x&amp;";
  PullReader r(doc);
  Event ev;
  std::size_t refs = 0;
  while (r.next(ev) && ev.kind != EventKind::eof) refs += ev.kind == EventKind::reference;
  EXPECT_EQ(refs, 400000u);
}

TEST(XmlPullReader, GeneralReferences) {
  // The names are what stands between the ampersand and the semicolon. Numeric ones may be decimal
  // or hexadecimal in either letter case, and the result is UTF-8: 233 becomes the two bytes C3
  // A9.
  const std::pair<const char*, const char*> ok[] = {
      {"#60", "<"}, {"#x3C", "<"}, {"#x3c", "<"}, {"lt", "<"}, {"gt", ">"}, {"amp", "&"},
      {"apos", "'"}, {"quot", "\""}, {"#233", "\xC3\xA9"}, {"#x1F600", "\xF0\x9F\x98\x80"},
  };
  for (auto [name, text] : ok) {
    // The leading caret shows that the resolved text is appended to the output and does not
    // replace what is there.
    std::string out = "^";
    EXPECT_EQ(resolve_general_ref(name, out), std::nullopt) << name;
    EXPECT_EQ(out, std::string("^") + text) << name;
  }
  // Entity names are case sensitive, so AMP is unknown. A number too large for any integer type
  // gets the same complaint as one beyond the last code point or a surrogate like D800, while
  // signs and stray digits have descriptions of their own.
  const std::pair<const char*, const char*> bad[] = {
      {"nbsp", "unrecognized entity `nbsp`"},
      {"AMP", "unrecognized entity `AMP`"},
      {"", "unrecognized entity ``"},
      {"#x+3C", "invalid character reference: unexpected number sign"},
      {"#-1", "invalid character reference: unexpected number sign"},
      {"#", "invalid character reference: invalid number: cannot parse integer from empty string"},
      {"#12a", "invalid character reference: invalid number: invalid digit found in string"},
      {"#x110000", "invalid character reference: `110000` is not a valid codepoint"},
      {"#xD800", "invalid character reference: `D800` is not a valid codepoint"},
      {"#99999999999999999999999", "invalid character reference: `99999999999999999999999` is not a valid codepoint"},
      {"#0", "invalid character reference: 0x0 character is not allowed"},
      {"\xFF", "cannot decode input using UTF-8: invalid utf-8 sequence of 1 bytes from index 0"},
  };
  for (auto [name, description] : bad) {
    std::string out;
    EXPECT_EQ(resolve_general_ref(name, out), std::optional<std::string>(description)) << name;
    // A failed reference must add nothing to the output.
    EXPECT_EQ(out, "");
  }
  std::string out;
  // C3 opens a two-byte sequence that never finishes; it follows two plain characters, hence index
  // 2.
  EXPECT_EQ(unescape_text_event("ab\xC3", out),
            std::optional<std::string>("cannot decode input using UTF-8: incomplete utf-8 byte sequence from index 2"));
}

TEST(XmlPullReader, AttributesInOrderAndTheirFaults) {
  // The reader ends with this call while the event lives on, so what the event refers to has to
  // lie in the document and not in the reader.
  auto first_event = [](std::string_view doc) {
    PullReader r(doc);
    Event ev;
    EXPECT_TRUE(r.next(ev));
    return ev;
  };
  std::vector<RawAttribute> attrs;
  // Blanks around the equals sign are allowed, and values come back undecoded, with the reference
  // still spelled out.
  EXPECT_EQ(read_attributes(first_event("<a x=\"1\"  y = 'b&amp;c' g:z=\"\"/>"), attrs), std::nullopt);
  ASSERT_EQ(attrs.size(), 3u);
  EXPECT_EQ(attrs[0].name, "x");
  EXPECT_EQ(attrs[1].value, "b&amp;c");
  EXPECT_EQ(attrs[2].name, "g:z");
  EXPECT_EQ(local_name(attrs[2].name), "z");
  // Positions count bytes from the opening bracket as 0. In the first row the first x sits at 3,
  // its value ends at 7, and after a blank the repeated x sits at 9.
  const std::pair<const char*, const char*> bad[] = {
      {"<a x='1' x='2'>", "position 9: duplicated attribute, previous declaration at position 3"},
      {"<a x>", "position 4: attribute key must be directly followed by `=` or space"},
      {"<a x y='1'>", "position 5: attribute key must be directly followed by `=` or space"},
      {"<a x=>", "position 5: `=` must be followed by an attribute value"},
      {"<a x=1>", "position 5: attribute value must be enclosed in `\"` or `'`"},
      {"<a ='1'>", "position 3: attribute name missing before `=`"},
  };
  for (auto [doc, description] : bad)
    EXPECT_EQ(read_attributes(first_event(doc), attrs), std::optional<std::string>(description)) << doc;
  // Past sixteen attributes the repeat is found through a set, with the same description.
  std::string many = "<a";
  for (int i = 0; i < 40; ++i) many += " k" + std::to_string(i) + "='v'";
  // Searching for the name together with its equals sign finds k7 alone, not k17 or k27. The tag
  // opens the string, so the offset found is directly the position expected in the message.
  const std::size_t k7 = many.find("k7=");
  many += " k7='w'>";
  // The last occurrence is the repeat and k7 the earlier one. With forty attributes before it,
  // this takes the path for long lists.
  EXPECT_EQ(read_attributes(first_event(many), attrs),
            std::optional<std::string>("position " + std::to_string(many.rfind("k7=")) +
                                       ": duplicated attribute, previous declaration at position " +
                                       std::to_string(k7)));
}

TEST(XmlPullReader, AttributeValuesDecode) {
  const std::pair<const char*, const char*> ok[] = {
      {"plain", "plain"}, {"it&apos;s", "it's"}, {"a&amp;b", "a&b"}, {"&#100;irected", "directed"},
      {"&lt;&gt;&quot;", "<>\""}, {"", ""},
  };
  for (auto [raw, text] : ok) {
    // The result is a view, so the scratch buffer is declared beside it and lives as long as the
    // view is read.
    std::string scratch;
    std::string_view out;
    EXPECT_EQ(decode_attribute_value(raw, scratch, out), std::nullopt) << raw;
    EXPECT_EQ(out, text) << raw;
  }
  // Ranges are half open and start at the ampersand: in the first row it sits at 1 and the
  // semicolon at 6, giving 1..7. With no semicolon the range runs to the end of the value.
  const std::pair<const char*, const char*> bad[] = {
      {"a&nbsp;", "at 1..7: unrecognized entity `nbsp`"},
      {"a&b", "Error while escaping character at range 1..3: Cannot find ';' after '&'"},
      {"&#x+3C;", "invalid character reference: unexpected number sign"},
  };
  for (auto [raw, description] : bad) {
    std::string scratch;
    std::string_view out;
    EXPECT_EQ(decode_attribute_value(raw, scratch, out), std::optional<std::string>(description)) << raw;
  }
}

TEST(XmlText, QuotedForMessagesAndTrimmed) {
  EXPECT_EQ(debug_quoted("a\"b\\c\td\re\nf"), "\"a\\\"b\\\\c\\td\\re\\nf\"");
  // The literal contains a zero byte, so its length of 5 is given explicitly; without it the view
  // would end after four bytes. The pair C2 85 is one control character and is escaped by its code
  // point, not byte by byte.
  EXPECT_EQ(debug_quoted(std::string_view("\x01\x7f\xC2\x85\0", 5)), "\"\\u{1}\\u{7f}\\u{85}\\0\"");
  // Invalid bytes become the replacement character. The cut-off sequence E2 82 gives one
  // replacement, not one per byte.
  EXPECT_EQ(debug_quoted("\xFFx\xE2\x82"), "\"\xEF\xBF\xBDx\xEF\xBF\xBD\"");
  EXPECT_EQ(debug_quoted("caf\xC3\xA9"), "\"caf\xC3\xA9\"");
  // Trimming covers Unicode blanks such as the ideographic space and the no-break space at both
  // ends, and leaves the blank between a and b alone.
  EXPECT_EQ(trim_unicode_space("\xE3\x80\x80 \t a b\xC2\xA0\n"), "a b");
  EXPECT_EQ(trim_unicode_space(" \xC2\xA0 "), "");
}

TEST(XmlMarkupWriter, Layout) {
  MarkupWriter w;
  w.declaration("1.0", "UTF-8");
  w.start("a");
  // An element without content still gets its end tag on a line of its own, whereas the text in t
  // below keeps its end tag on the same line, so no blanks are added to that text.
  w.start("b");
  w.end("b");
  w.start("t", {{"q", "say \"hi\"\nthen"}});
  w.text("x < y & 'z' >");
  w.end("t");
  w.empty("e", {{"k", "1"}});
  w.end("a");
  // Nothing is open at this point; the writer still puts out the end tag, without indentation, and
  // does not fail.
  w.end("extra");
  w.empty("after");
  // Line breaks stand between items, so nothing follows the last tag. Double quotes in attribute
  // values and both kinds of special character in text are escaped, while a newline in a value is
  // written as it is.
  EXPECT_EQ(w.take(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<a>\n"
            "  <b>\n"
            "  </b>\n"
            "  <t q=\"say &quot;hi&quot;\nthen\">x &lt; y &amp; &apos;z&apos; &gt;</t>\n"
            "  <e k=\"1\"/>\n"
            "</a>\n"
            "</extra>\n"
            "<after/>");
  MarkupWriter two;
  two.declaration("1.0", "UTF-8");
  two.empty("r");
  EXPECT_EQ(two.take(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r/>");
  std::string raw;
  // A literal carriage return would be turned into a newline by an XML parser, so it is written as
  // a character reference. Tab and newline stay as they are.
  append_escaped(raw, "\t\r\n<");
  EXPECT_EQ(raw, "\t&#13;\n&lt;");
}

}  // namespace
