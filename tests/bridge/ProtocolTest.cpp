/*
 * Checks both directions of the bridge protocol: the invoke XML sent to the player and parsed back
 * from the movie, and the JSON string quoting and array reading used for movie messages. Expected
 * outputs are exact strings, so any change in spacing, attribute order or escaping shows up here.
 * Parsing cases are table-driven, and each row is traced by its input text so a failing row can be
 * told apart.
 */
#include "bridge/InvokeXml.h"
#include "bridge/Json.h"

#include <gtest/gtest.h>

// The argument is wrapped as one string element inside arguments, and returntype is always xml.
TEST(InvokeXml, SerialisesExactlyAsThePlayerExpects) {
    EXPECT_EQ(
        CreateInvokeXml("setNetworkEnable", "true"),
        "<invoke name=\"setNetworkEnable\" returntype=\"xml\"><arguments><string>true</string>"
        "</arguments></invoke>");
    EXPECT_EQ(
        CreateInvokeXml("setNetworkEnable", "false"),
        "<invoke name=\"setNetworkEnable\" returntype=\"xml\"><arguments><string>false</string>"
        "</arguments></invoke>");
    // An empty argument leaves out the arguments element entirely and closes the invoke tag
    // itself.
    EXPECT_EQ(CreateInvokeXml("setNetworkEnable", ""),
              "<invoke name=\"setNetworkEnable\" returntype=\"xml\"/>");
    // Only '<' and '&' are escaped in the argument text; the double quote passes through unchanged
    // because it sits in element content, not in an attribute.
    EXPECT_EQ(CreateInvokeXml("f", "a<b&c\"d"),
              "<invoke name=\"f\" returntype=\"xml\"><arguments><string>a&lt;b&amp;c\"d</string>"
              "</arguments></invoke>");
}

TEST(InvokeXml, ParsesRequestsOfTheMovie) {
    // Each row gives a request, the expected parse result and the name; on any failure the
    // expected name is empty.
    const struct {
        const char* request;
        EInvokeParse result;
        const char* name;
    } cases[] = {
        {"<invoke name=\"checkNetworkEnable\" returntype=\"xml\"><arguments></arguments></invoke>",
         EInvokeParse::Ok, "checkNetworkEnable"},
        {"<invoke name=\"somethingElse\"/>", EInvokeParse::Ok, "somethingElse"},
        {"", EInvokeParse::NotWellFormed, ""},
        {"<invoke", EInvokeParse::NotWellFormed, ""},
        {"<invoke name=\"a\"></Invoke>", EInvokeParse::NotWellFormed, ""},
        {"<Invoke name=\"checkNetworkEnable\"/>", EInvokeParse::NotInvoke, ""},
        {"<call name=\"checkNetworkEnable\"/>", EInvokeParse::NotInvoke, ""},
        {"<invoke returntype=\"xml\"/>", EInvokeParse::NoName, ""},
        // A DOCTYPE is skipped: no entity is ever expanded, least of all from a file.
        {"<!DOCTYPE invoke [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><invoke name=\"&x;\"/>",
         EInvokeParse::Ok, "&x;"},
    };
    // The tag name is matched case-sensitively, a mismatched closing tag is not well formed, and a
    // missing name attribute is its own result.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        // For the DOCTYPE row the name must come back as the literal text &x;, which shows the
        // entity was never replaced.
        const CInvokeRequest parsed = ParseInvokeRequest(c.request);
        EXPECT_EQ(parsed.nResult, c.result);
        EXPECT_EQ(parsed.strName, c.name);
    }
}

TEST(Json, QuotedTextsAreAsciiAndComeBackUnchanged) {
    const std::string texts[] = {
        "",
        "plain",
        "quote \" backslash \\ slash /",
        "line\nfeed\r\ttab",
        "日本語とＡＢＣ",
        "emoji 😀",
        std::string("nul\0byte", 8),
        "</script><b>&amp;",
        "\u2028\u2029",
    };
    // For every sample, including NUL, non-BMP and line-separator characters, the quoted form must
    // be pure ASCII with no '<', and unquoting must give back the exact bytes.
    for (const auto& text : texts) {
        const std::string quoted = JsonQuote(text);
        for (unsigned char ch : quoted)
            ASSERT_LT(ch, 0x80) << quoted;
        EXPECT_EQ(quoted.find('<'), std::string::npos);
        EXPECT_EQ(JsonUnquote(quoted), text);
    }
    // Bytes that are not UTF-8 become U+FFFD, one each, rather than breaking the literal.
    EXPECT_EQ(JsonUnquote(JsonQuote("a\xff"
                                    "b\xe3\x81")),
              "a\xef\xbf\xbd"
              "b\xef\xbf\xbd\xef\xbf\xbd");
}

// In the array a lone high surrogate becomes U+FFFD and the following pair still decodes to the
// emoji; a doubled backslash keeps the escape as literal text.
TEST(Json, LoneSurrogatesAndBrokenBytesReadAsReplacementCharacters) {
    // The page's JSON.stringify writes a lone surrogate as an escape; the rest still arrives.
    EXPECT_EQ(JsonStringArray(R"(["a\ud800b","\udc00","\ud800\ud83d\ude00","\\ud800"])"),
              (std::vector<std::string>{"a\xef\xbf\xbd"
                                        "b",
                                        "\xef\xbf\xbd", "\xef\xbf\xbd😀", "\\ud800"}));
    // A raw 0xff byte inside the quotes is read as one U+FFFD, and the bytes around it are kept.
    EXPECT_EQ(JsonUnquote("\"x\xffy\""), "x\xef\xbf\xbdy");
}

TEST(Json, ReadsTheMovieMessages) {
    EXPECT_EQ(JsonStringArray(R"(["FSCommand","data \u65e5","args"])"),
              (std::vector<std::string>{"FSCommand", "data 日", "args"}));
    // Whitespace around and inside an empty array is accepted and yields no elements.
    EXPECT_EQ(JsonStringArray(R"( [ ] )"), std::vector<std::string>{});
    EXPECT_EQ(JsonStringArray(R"(["\ud83d\ude00"])"), std::vector<std::string>{"😀"});
    // Rejected in turn: empty input, unclosed arrays, a trailing comma, a non-string element,
    // trailing text, an object, an unknown escape and a raw newline inside a string.
    for (const char* bad : {"", "[", "[\"a\"", "[\"a\",]", "[1]", "[\"a\"] x", "{\"a\":1}",
                            "[\"\\x\"]", "[\"a\nb\"]"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(JsonStringArray(bad).has_value());
    }
}
