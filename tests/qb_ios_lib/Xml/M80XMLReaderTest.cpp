/*
 * Feeds XML text to the reader and checks the JSON tree that comes back, or the error that comes
 * instead. Each element becomes an object under its name, and its attributes and child elements
 * are keys of that same object; a name that occurs again turns the value into an array in document
 * order, and text is dropped. Tests that look at the stack, at the stored error or at reuse after
 * a failure hold a reader of their own, while the others use the static call.
 */
#include "Funtion/Xml/M80XMLReader.h"

#include "platform/Files.h"
#include "support/PlatformTest.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

// A failed parse is reported here with its message and position. The test then goes on with a null
// value, so the comparison that follows fails too instead of reading an empty result.
json parse(std::string_view xml, uint64_t options = M80XMLReaderOptionsNone) {
    M80XMLError error;
    auto result = M80XMLSerialization::xmlObjectWithData(xml, options, &error);
    EXPECT_TRUE(result.has_value()) << error.message << " at " << error.line << ":" << error.column;
    return result.value_or(json());
}

} // namespace

TEST(M80XMLReader, BuildsTheTreeFromElementsAndAttributes) {
    struct Case {
        const char* what;
        const char* xml;
        json expected;
    };
    // A single child is stored bare and becomes an array only when a second one arrives, so a
    // consumer has to handle both forms: of the two <i> elements with <k> children, the first
    // holds an object and the second an array. Attributes are entered before children, so
    // name="attr" is a plain text at first, then ["attr", {"v": "1"}], and the second <name> is
    // appended.
    const std::vector<Case> cases = {
        {"single element", "<a/>", {{"a", json::object()}}},
        {"attributes", R"(<a x="1" y="two"/>)", {{"a", {{"x", "1"}, {"y", "two"}}}}},
        {"text, comments and instructions dropped",
         "<a><!-- c --><?pi data?>hello<b>t</b></a>",
         {{"a", {{"b", json::object()}}}}},
        {"three siblings in order",
         R"(<r><i n="1"/><i n="2"/><i n="3"/></r>)",
         {{"r", {{"i", json::array({{{"n", "1"}}, {{"n", "2"}}, {{"n", "3"}}})}}}}},
        {"siblings keep their children",
         R"(<r><i><k v="a"/></i><i><k v="b"/><k v="c"/></i></r>)",
         {{"r", {{"i", json::array({{{"k", {{"v", "a"}}}}, {{"k", json::array({{{"v", "b"}}, {{"v", "c"}}})}}})}}}}},
        {"element named like a parent attribute",
         R"(<r name="attr"><name v="1"/><name v="2"/></r>)",
         {{"r", {{"name", json::array({"attr", {{"v", "1"}}, {{"v", "2"}}})}}}}},
        {"mixed siblings",
         R"(<r><a/><b/><a/></r>)",
         {{"r", {{"a", json::array({json::object(), json::object()})}, {"b", json::object()}}}}},
        {"prefixed names kept without namespace processing",
         R"(<p:r xmlns:p="urn:x"><p:c/></p:r>)",
         {{"p:r", {{"xmlns:p", "urn:x"}, {"p:c", json::object()}}}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse(c.xml), c.expected) << c.what;
}

TEST(M80XMLReader, NamespaceProcessingGivesLocalNames) {
    // Without their prefixes <p:c/> and <c/> have the same name and are merged into one array. The
    // xmlns declarations disappear from the attributes, but q:id keeps its prefix. Asking for the
    // prefixes to be reported as well does not change the tree.
    const char* xml = R"(<p:r xmlns:p="urn:x" xmlns:q="urn:y" q:id="7" plain="1"><p:c/><c/></p:r>)";
    for (uint64_t options :
         {uint64_t(M80XMLReaderOptionsProcessNamespaces),
          uint64_t(M80XMLReaderOptionsProcessNamespaces | M80XMLReaderOptionsReportNamespacePrefixes)}) {
        json expected = {{"r", {{"q:id", "7"}, {"plain", "1"}, {"c", json::array({json::object(), json::object()})}}}};
        EXPECT_EQ(parse(xml, options), expected) << options;
    }
}

TEST(M80XMLReader, MalformedInputGivesNothingAndTheError) {
    // In order: empty input, an unclosed element, a mismatched end tag, a repeated attribute, a
    // second root, and text without any element.
    for (const char* xml : {"", "<a>", "<a></b>", "<a x='1' x='2'/>", "<a/><b/>", "not xml"}) {
        M80XMLError error;
        M80XMLReader reader;
        EXPECT_FALSE(reader.parse(xml, M80XMLReaderOptionsNone, &error).has_value()) << xml;
        EXPECT_NE(error.code, 0) << xml;
        EXPECT_FALSE(error.message.empty()) << xml;
        // The same error is kept in the reader, so it can still be read by a caller that passed no
        // place for it.
        ASSERT_TRUE(reader.error().has_value());
        EXPECT_EQ(reader.error()->code, error.code);
    }
    // The caller need not ask for the error.
    EXPECT_FALSE(M80XMLSerialization::xmlObjectWithData("<a>", M80XMLReaderOptionsNone).has_value());
}

TEST(M80XMLReader, NestingIsBounded) {
    // Gives depth elements, each inside the one before: nested(2) is <e><e></e></e>.
    auto nested = [](size_t depth) {
        std::string xml;
        for (size_t i = 0; i < depth; ++i)
            xml += "<e>";
        for (size_t i = 0; i < depth; ++i)
            xml += "</e>";
        return xml;
    };
    // At the bound the tree is built; beyond it (and far beyond, where copying the tree would overflow the
    // stack) the document is refused with an error.
    M80XMLError error;
    auto deepest =
        M80XMLSerialization::xmlObjectWithData(nested(M80XMLReader::kMaxDepth), M80XMLReaderOptionsNone, &error);
    ASSERT_TRUE(deepest.has_value()) << error.message;
    // The innermost element appears as an empty object, which shows that the tree was built down
    // to its end and not cut short.
    EXPECT_NE(deepest->dump().find(R"({"e":{}})"), std::string::npos);
    for (size_t depth : {M80XMLReader::kMaxDepth + 1, size_t(200000)}) {
        M80XMLReader reader;
        M80XMLError tooDeep;
        EXPECT_FALSE(reader.parse(nested(depth), M80XMLReaderOptionsNone, &tooDeep).has_value()) << depth;
        EXPECT_NE(tooDeep.code, 0);
        EXPECT_NE(tooDeep.message.find("nested deeper"), std::string::npos) << tooDeep.message;
        // The reader is usable again.
        EXPECT_TRUE(reader.parse("<a/>", M80XMLReaderOptionsNone).has_value());
    }
}

TEST(M80XMLReader, StackHoldsOnlyTheRootAfterParsing) {
    M80XMLReader reader;
    auto result = reader.parse("<a><b/></a>", M80XMLReaderOptionsNone);
    ASSERT_TRUE(result.has_value());
    // Each element is taken off the stack when it ends, so neither a nor b may remain. What stays
    // is the root container, whose content is the tree that was returned.
    ASSERT_EQ(reader.stacks().size(), 1u);
    EXPECT_EQ(*reader.stacks().front(), *result);
}

class M80XMLReaderEntities : public testing_support::PlatformTest {};

TEST_F(M80XMLReaderEntities, ExternalEntitiesAreNeverLoaded) {
    testing_support::TempDir dir;
    auto secret = dir.path() / "secret.xml";
    auto dtd = dir.path() / "evil.dtd";
    ASSERT_TRUE(platform::writeFileAtomically(secret, "<leak a=\"1\"/>"));
    // The DTD in turn declares an entity that points at the first file, so the last two documents
    // need two files to be read before the element could appear in the tree.
    ASSERT_TRUE(platform::writeFileAtomically(dtd, "<!ENTITY inner SYSTEM \"file://" + secret.string() + "\">"));

    // Four ways to refer to a file: an entity with a file URL, one with a bare path, a parameter
    // entity that pulls in the DTD, and the DTD as the document's external subset.
    const std::vector<std::string> documents = {
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secret.string() + "\">]><r>&x;</r>",
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + secret.string() + "\">]><r>&x;</r>",
        "<!DOCTYPE r [<!ENTITY % p SYSTEM \"file://" + dtd.string() + "\"> %p;]><r>&inner;</r>",
        "<!DOCTYPE r SYSTEM \"file://" + dtd.string() + "\"><r>&inner;</r>",
    };
    // The option to resolve external entities is among the sets tried: asking for it must not
    // bring the file's contents in either.
    for (uint64_t options :
         {uint64_t(M80XMLReaderOptionsNone), uint64_t(M80XMLReaderOptionsResolveExternalEntities),
          uint64_t(M80XMLReaderOptionsResolveExternalEntities | M80XMLReaderOptionsProcessNamespaces)}) {
        for (const auto& xml : documents) {
            M80XMLError error;
            auto result = M80XMLSerialization::xmlObjectWithData(xml, options, &error);
            // Either refused or parsed without the file's contents; never the leaked element.
            if (result) {
                EXPECT_EQ(*result, (json{{"r", json::object()}})) << xml;
            }
            EXPECT_EQ(result.value_or(json()).dump().find("leak"), std::string::npos) << xml;
        }
    }
}

TEST(M80XMLReader, InternalEntitiesStillExpandInAttributes) {
    // An entity whose text stands in the document itself needs no file and is still replaced, so
    // "hello &who;" becomes "hello world". Switching off all entities to keep files out would
    // break this.
    auto result = parse(R"(<!DOCTYPE r [<!ENTITY who "world">]><r greet="hello &who;"/>)");
    EXPECT_EQ(result, (json{{"r", {{"greet", "hello world"}}}}));
}
