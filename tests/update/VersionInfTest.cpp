// Reading information files: results, fields and error log records.
#include "tests/support/LogTail.h"
#include "tests/support/TempDir.h"

#include "app/AppGlobals.h"
#include "app/ErrorLog.h"
#include "tests/support/BoundedChild.h"
#include "update/VersionInf.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Content of a file that the entity cases point at; no field may ever contain it.
constexpr const char kSecretText[] = "SECRET-FILE-CONTENT";

struct ReaderCase {
    const char* name;
    std::optional<std::string> doc; // nullopt: no file at all; "@SECRET@" is replaced by a path
    bool bResult;
    bool bLoadFailure;                  // the reader writes its "pDoc->load()" record
    // nullopt means a failed read, which must leave kBefore in every field.
    std::optional<VersionInf> expected; // nullopt: the record keeps what it held
};

VersionInf fields(std::string version, std::string down, std::string check, std::string copy) {
    VersionInf inf;
    inf.strVersion = std::move(version);
    inf.strUrlDownLoad = std::move(down);
    inf.strUrlVersionCheck = std::move(check);
    inf.strCopyright = std::move(copy);
    return inf;
}

// Non-empty values: a failed read visibly keeps them, and a successful read visibly clears fields
// it does not find to "" (see OnlyVersion).
const VersionInf kBefore = fields("old-version", "old-down", "old-check", "old-copyright");

// A well-formed document of exactly nSize bytes (padding inside a comment).
std::string document_of_size(std::size_t nSize) {
    const std::string head = "<dataroot><VERSION_INFO><VERSION>7.7</VERSION></VERSION_INFO><!--";
    const std::string tail = "--></dataroot>";
    // nSize must be at least head.size() + tail.size(); anything smaller wraps the size_t
    // subtraction.
    return head + std::string(nSize - head.size() - tail.size(), 'x') + tail;
}

std::string utf16le_with_bom(const std::u16string& text) {
    // Starts with the little-endian byte order mark. Each UTF-16 unit is written low byte first;
    // for example, u'A' (0x0041) becomes "\x41\x00".
    std::string out = "\xFF\xFE";
    for (char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

std::vector<ReaderCase> reader_cases() {
    // The elements appear out of order, which shows that fields are found by name and not by
    // position.
    const std::string full = R"(<?xml version="1.0" encoding="UTF-8"?>
<dataroot>
  <VERSION_INFO>
    <COPYRIGHT>Copyright (C) 2010 株式会社テスト</COPYRIGHT>
    <URL_DOWN_LOAD>http://example.invalid/dl/Varnetic.msi</URL_DOWN_LOAD>
    <URL_VERSION_CHECK>http://example.invalid/chk/</URL_VERSION_CHECK>
    <VERSION>1.2.3</VERSION>
  </VERSION_INFO>
</dataroot>
)";
    // Each case runs against all three readers. Missing, empty, malformed or oversized files, and
    // any document type declaration (even an internal entity), are failed loads that log. A parsed
    // document whose root is not "dataroot" fails silently. A missing VERSION_INFO succeeds but
    // leaves the record as it was. Only the first VERSION_INFO counts, and fields it lacks become
    // "" even when a later one has them. Values come from the first matching descendant in
    // pre-order, at any depth. Text joins descendants and CDATA, skips comments, resolves
    // character references and is trimmed at both ends.
    return {
        {"MissingFile", std::nullopt, false, true, std::nullopt},
        {"EmptyFile", "", false, true, std::nullopt},
        {"NotWellFormed", "<dataroot><VERSION_INFO><VERSION>1.0</VERSION_INFO></dataroot>", false,
         true, std::nullopt},
        {"TwoTopLevelElements", "<dataroot/><dataroot/>", false, true, std::nullopt},
        {"RootNotDataroot", "<VERSION_INFO><VERSION>1.0</VERSION></VERSION_INFO>", false, false,
         std::nullopt},
        {"RootNameIsCaseSensitive",
         "<DataRoot><VERSION_INFO><VERSION>1.0</VERSION></VERSION_INFO>"
         "</DataRoot>",
         false, false, std::nullopt},
        {"NoVersionInfo", "<dataroot><OTHER><VERSION>9.9</VERSION></OTHER></dataroot>", true, false,
         std::nullopt},
        {"AllFourValues", full, true, false,
         fields("1.2.3", "http://example.invalid/dl/Varnetic.msi", "http://example.invalid/chk/",
                "Copyright (C) 2010 株式会社テスト")},
        {"OnlyVersion", "<dataroot><VERSION_INFO><VERSION>1.2</VERSION></VERSION_INFO></dataroot>",
         true, false, fields("1.2", "", "", "")},
        {"ValuesNestedDeeper",
         "<dataroot><a><VERSION_INFO><b><VERSION>2.1</VERSION><c><URL_DOWN_LOAD>d</URL_DOWN_LOAD>"
         "</c></b><URL_VERSION_CHECK>u/</URL_VERSION_CHECK><e><f><COPYRIGHT>c</COPYRIGHT></f></e>"
         "</VERSION_INFO></a></dataroot>",
         true, false, fields("2.1", "d", "u/", "c")},
        {"OnlyFirstVersionInfoCounts",
         "<dataroot><VERSION_INFO><URL_DOWN_LOAD>first</URL_DOWN_LOAD></VERSION_INFO>"
         "<VERSION_INFO><VERSION>3.0</VERSION><URL_DOWN_LOAD>second</URL_DOWN_LOAD>"
         "</VERSION_INFO></dataroot>",
         true, false, fields("", "first", "", "")},
        {"FirstInDocumentOrderNotShallowest",
         "<dataroot><VERSION_INFO><x><VERSION>deep</VERSION></x><VERSION>shallow</VERSION>"
         "</VERSION_INFO></dataroot>",
         true, false, fields("deep", "", "", "")},
        {"TextOfDescendantsAndCdataTrimmed",
         "<dataroot><VERSION_INFO><VERSION>\n  1.<b>2</b><![CDATA[.3]]> <!-- note -->\n</VERSION>"
         "<COPYRIGHT> A &amp; B &#x41;&#66; </COPYRIGHT></VERSION_INFO></dataroot>",
         true, false, fields("1.2.3", "", "", "A & B AB")},
        {"Utf16WithBom",
         utf16le_with_bom(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><dataroot><VERSION_INFO>"
                          u"<VERSION>4.5</VERSION><COPYRIGHT>著作権</COPYRIGHT></VERSION_INFO>"
                          u"</dataroot>"),
         true, false, fields("4.5", "", "", "著作権")},
        // No document type declaration is accepted, so no entity can pull in a file.
        {"ExternalEntityToLocalFile",
         "<?xml version=\"1.0\"?><!DOCTYPE dataroot [<!ENTITY xxe SYSTEM \"file://@SECRET@\">]>"
         "<dataroot><VERSION_INFO><VERSION>&xxe;</VERSION><COPYRIGHT>&xxe;</COPYRIGHT>"
         "</VERSION_INFO></dataroot>",
         false, true, std::nullopt},
        {"ExternalEntityByPlainPath",
         "<!DOCTYPE dataroot [<!ENTITY xxe SYSTEM \"@SECRET@\">]>"
         "<dataroot><VERSION_INFO><VERSION>&xxe;</VERSION></VERSION_INFO></dataroot>",
         false, true, std::nullopt},
        {"InternalEntity",
         "<!DOCTYPE dataroot [<!ENTITY v \"9.9\">]>"
         "<dataroot><VERSION_INFO><VERSION>&v;</VERSION></VERSION_INFO></dataroot>",
         false, true, std::nullopt},
        {"UndeclaredEntityReference",
         "<dataroot><VERSION_INFO><VERSION>&xxe;</VERSION></VERSION_INFO></dataroot>", false, true,
         std::nullopt},
        {"ExactlyAtSizeCap", document_of_size(kMaxInfoDocumentSize), true, false,
         fields("7.7", "", "", "")},
        {"OneByteOverSizeCap", document_of_size(kMaxInfoDocumentSize + 1), false, true,
         std::nullopt},
    };
}

// The local reader is given no path; it finds the n_info.xml written into the folder set as
// g_strAppDir.
enum class Reader { LocalPath, FileUrl, LocalVersionInf };

// gtest uses these overloads to print parameters, so failures show the case name instead of raw
// bytes.
void PrintTo(const ReaderCase& c, std::ostream* os) {
    *os << c.name;
}
void PrintTo(Reader r, std::ostream* os) {
    *os << static_cast<int>(r);
}

class InfoReaderTest : public ::testing::TestWithParam<std::tuple<ReaderCase, Reader>> {
protected:
    // The LocalVersionInf reader changes g_strAppDir, so it is restored after each test.
    void SetUp() override { m_strSavedAppDir = g_strAppDir; }
    void TearDown() override { g_strAppDir = m_strSavedAppDir; }

    CTempDir m_dir;
    std::string m_strSavedAppDir;
};

TEST_P(InfoReaderTest, ResultFieldsAndLog) {
    const auto& [c, reader] = GetParam();
    // Written every time, so the entity cases always have a real file to point at.
    const std::string secret = m_dir.Write("secret.txt", kSecretText);
    const std::string path = m_dir.File("n_info.xml");
    if (c.doc) {
        std::string doc = *c.doc;
        // Only the first "@SECRET@" is replaced (8 is its length); each case holds at most one.
        if (const auto at = doc.find("@SECRET@"); at != std::string::npos)
            doc.replace(at, 8, secret);
        m_dir.Write("n_info.xml", doc);
    }

    VersionInf inf = kBefore;
    LogTail log;
    bool bResult = false;
    // The expected failure record depends on the reader; _GetLocalVersionInf adds its own text
    // before "(#1005)".
    LogLine loadRecord;
    switch (reader) {
    case Reader::LocalPath:
        bResult = _GetXmlInf(path, &inf);
        loadRecord = {"_GetXmlInf()", "pDoc->load()", "(#1005)"};
        break;
    case Reader::FileUrl:
        bResult = _GetXmlInf("file://" + path, &inf);
        loadRecord = {"_GetXmlInf()", "pDoc->load()", "(#1005)"};
        break;
    case Reader::LocalVersionInf:
        g_strAppDir = m_dir.Dir();
        bResult = _GetLocalVersionInf(&inf);
        loadRecord = {"_GetLocalVersionInf()", "pDoc->load()",
                      "Processing cannot be continued.(#1005)"};
        break;
    }

    EXPECT_EQ(bResult, c.bResult);
    const VersionInf want = c.expected.value_or(kBefore);
    EXPECT_EQ(inf.strVersion, want.strVersion);
    EXPECT_EQ(inf.strUrlDownLoad, want.strUrlDownLoad);
    EXPECT_EQ(inf.strUrlVersionCheck, want.strUrlVersionCheck);
    EXPECT_EQ(inf.strCopyright, want.strCopyright);
    // Checked even when a read succeeds, so the secret cannot leak through any field.
    for (const std::string* field :
         {&inf.strVersion, &inf.strUrlDownLoad, &inf.strUrlVersionCheck, &inf.strCopyright})
        EXPECT_EQ(field->find(kSecretText), std::string::npos);

    // Only failed loads write a record; a wrong root or a missing VERSION_INFO writes nothing.
    const std::vector<LogLine> expectedLog =
        c.bLoadFailure ? std::vector<LogLine>{loadRecord} : std::vector<LogLine>{};
    EXPECT_EQ(log.NewLines(), expectedLog);
}

std::string case_name(const ::testing::TestParamInfo<InfoReaderTest::ParamType>& info) {
    // Indexed by the Reader value, so it must follow the enum's order; for example, {EmptyFile,
    // LocalVersionInf} becomes "EmptyFile_Local".
    static const char* const kReader[] = {"Path", "FileUrl", "Local"};
    return std::string(std::get<0>(info.param).name) + "_" +
           kReader[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Documents, InfoReaderTest,
                         ::testing::Combine(::testing::ValuesIn(reader_cases()),
                                            ::testing::Values(Reader::LocalPath, Reader::FileUrl,
                                                              Reader::LocalVersionInf)),
                         case_name);

TEST(InfoReader, NonRegularFileIsAFailedLoad) {
    CTempDir dir;
    VersionInf inf = kBefore;
    LogTail log;
    // A folder passed as the path counts as a failed load and writes the usual record.
    EXPECT_FALSE(_GetXmlInf(dir.Dir(), &inf)); // a folder
    EXPECT_EQ(inf.strVersion, kBefore.strVersion);
    EXPECT_EQ(log.NewLines(), (std::vector<LogLine>{{"_GetXmlInf()", "pDoc->load()", "(#1005)"}}));
}

TEST(InfoReader, AFifoBehindAPathOrAFileAddressDoesNotBlock) {
    CTempDir dir;
    const std::string fifo = dir.File("n_info.xml");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The FIFO has no writer, so plainly opening it for reading would wait forever; each of the
    // three spellings must fail instead.
    for (const std::string& where : {fifo, "file://" + fifo, "file://localhost" + fifo}) {
        SCOPED_TRACE(where);
        // In a child: a reader that waits on the FIFO ends the case, not the test run.
        const std::string said = testsupport::RunBounded([&] {
            VersionInf inf = kBefore;
            return std::string(_GetXmlInf(where, &inf) ? "loaded" : "failed");
        });
        EXPECT_EQ(said, "failed");
    }
}

TEST(InfoReader, FileAddressesAreDecodedAndMustBeLocal) {
    CTempDir dir;
    const std::string path =
        dir.Write("my info.xml", "<dataroot><VERSION_INFO><VERSION>4.5</VERSION></VERSION_INFO>"
                                 "</dataroot>");
    // dir.Dir() ends in a separator, and "%20" stands for the space in "my info.xml".
    const std::string encoded = dir.Dir() + "my%20info.xml";
    struct Case {
        std::string url;
        bool loads;
    } cases[] = {
        {"file://" + encoded, true},
        {"file://localhost" + encoded, true},
        {"FILE://" + encoded, true},
        {"file://elsewhere.example" + encoded, false}, // another machine's file
        {"file://" + path + ".missing", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        VersionInf inf = kBefore;
        EXPECT_EQ(_GetXmlInf(c.url, &inf), c.loads);
        EXPECT_EQ(inf.strVersion, c.loads ? "4.5" : kBefore.strVersion);
    }
}

TEST(InfoReader, OtherSchemesAreNotFetched) {
    // Not an http, https or file address: taken as a (missing) local path, never fetched.
    VersionInf inf = kBefore;
    LogTail log;
    EXPECT_FALSE(_GetXmlInf("ftp://127.0.0.1/n_info.xml", &inf));
    // The record is the local-path load failure, which shows the address was treated as a path.
    EXPECT_EQ(log.NewLines(), (std::vector<LogLine>{{"_GetXmlInf()", "pDoc->load()", "(#1005)"}}));
}

struct GetTextCase {
    const char* tag;
    int nIndex;
    const char* expected;
};

TEST(GetText, NthDescendantInDocumentOrder) {
    pugi::xml_document doc;
    // The tree contains nested "a" elements and an empty one, so both pre-order and depth are
    // tested.
    ASSERT_TRUE(doc.load_string("<r><a>one<a>inner</a></a><x><y><a>three</a></y></x><a/><b>b</b>"
                                "</r>"));
    const pugi::xml_node r = doc.document_element();
    // nIndex counts from 1 over matching descendants in pre-order. The result joins the text of
    // that element and its descendants. An index of 0, or one past the last match, gives "".
    const GetTextCase cases[] = {
        {"a", 1, "oneinner"}, // text of the element and its descendants
        {"a", 2, "inner"},    // nested inside the first: pre-order
        {"a", 3, "three"},    {"a", 4, ""}, {"a", 5, ""}, {"a", 0, ""},
        {"b", 1, "b"},        {"c", 1, ""}, {"r", 1, ""}, // descendants only, never the element
                                                          // itself
    };
    for (const GetTextCase& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " #" + std::to_string(c.nIndex));
        EXPECT_EQ(_GetText(r, c.tag, c.nIndex), c.expected);
    }
}

} // namespace
