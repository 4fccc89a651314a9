/*
 * Checks port text, listen settings, the search for a free port and the logging options rules
 * without opening a socket or reading a disk. Plain fakes take the place of the outside world: one
 * answers for the listen call from a set of taken ports, the other answers folder lookups from a
 * set of paths. Both record what they were asked, so the tests can pin the order and number of
 * attempts as well as the result.
 */
#include "LoggingOptionsChecks.h"
#include "PortSearch.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace logging;

namespace {

// The text must consist of digits alone, so signs, blanks, exponents and decimal points fail even
// where a number parser would take them. Leading zeros pass: "0080" counts as 80. The long run of
// nines exceeds 64 bits and must come back as false, not wrap into the range.
TEST(PortText, OnlyDecimalDigitsFromOneTo65535)
{
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"7525", true},   {"1", true},      {"65535", true},  {"0080", true},
        {"", false},      {"0", false},     {"65536", false}, {"99999999999999999999", false},
        {"abc", false},   {"-1", false},    {"+80", false},   {" 80", false},
        {"80 ", false},   {"8 0", false},   {"1e3", false},   {"&H50", false},
        {"80.0", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidPortText(c.text), c.valid) << '"' << c.text << '"';
}

TEST(ListenSettingsReading, PortAndAutoIncrementMustBeNumbers)
{
    build::Result<ListenSettings> read = ReadListenSettings("468", "0");
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->port, 468);
    EXPECT_FALSE(read->autoIncrement);
    // Blanks around the port are accepted here, although IsValidPortText refuses " 80". Both
    // "True" and "-1" switch auto increment on.
    read = ReadListenSettings(" 7525 ", "True");
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->port, 7525);
    EXPECT_TRUE(read->autoIncrement);
    read = ReadListenSettings("7525", "-1");
    ASSERT_TRUE(read.ok());
    EXPECT_TRUE(read->autoIncrement);

    // The Build command reads a missing Port as empty text.
    for (const char* port : {"", "abc", "12x"}) {
        read = ReadListenSettings(port, "1");
        ASSERT_FALSE(read.ok()) << port;
        // A failed read must carry a nonzero number and name the setting at fault, so the user can
        // tell Port from AutoIncrement.
        EXPECT_NE(read.error().number, 0);
        EXPECT_NE(read.error().description.find("Port"), std::string::npos);
    }
    read = ReadListenSettings("7525", "yes");
    ASSERT_FALSE(read.ok());
    EXPECT_NE(read.error().description.find("AutoIncrement"), std::string::npos);
}

// A listen function over a set of taken ports, recording every try.
struct FakePorts {
    std::set<long> taken;
    std::vector<long> tried;
    // The returned function holds a pointer to this object, so the object must stay in place while
    // the search runs. The port is recorded before the answer is given, so refused ports show up
    // in tried as well.
    std::function<bool(long)> Listen()
    {
        return [this](long port) {
            tried.push_back(port);
            return taken.count(port) == 0;
        };
    }
};

// The second argument is a count, not an end: Range(7525, 4) gives 7525 to 7528.
std::vector<long> Range(long first, long count)
{
    std::vector<long> ports;
    for (long i = 0; i < count; ++i)
        ports.push_back(first + i);
    return ports;
}

TEST(PortSearch, TriesTwentyOnePortsWithAutoIncrementAndOneWithout)
{
    FakePorts free;
    EXPECT_EQ(SearchListenPort({7525, true}, free.Listen()), 7525);
    EXPECT_EQ(free.tried, std::vector<long>{7525});

    FakePorts someTaken;
    someTaken.taken = {7525, 7526, 7527};
    EXPECT_EQ(SearchListenPort({7525, true}, someTaken.Listen()), 7528);
    EXPECT_EQ(someTaken.tried, Range(7525, 4));

    // Ports 7525 to 7544 are taken, which leaves 7545, the start plus 20, as the last candidate.
    FakePorts lastFree;
    for (long port : Range(7525, 20))
        lastFree.taken.insert(port);
    EXPECT_EQ(SearchListenPort({7525, true}, lastFree.Listen()), 7545);

    FakePorts allTaken;
    for (long port : Range(7525, 21))
        allTaken.taken.insert(port);
    EXPECT_EQ(SearchListenPort({7525, true}, allTaken.Listen()), -1);
    EXPECT_EQ(allTaken.tried, Range(7525, 21)); // 7546 is never tried

    FakePorts noAuto;
    noAuto.taken = {7525};
    EXPECT_EQ(SearchListenPort({7525, false}, noAuto.Listen()), -1);
    EXPECT_EQ(noAuto.tried, std::vector<long>{7525});
}

TEST(PortSearch, PortsOutsideTheRangeAreNeverListenedOn)
{
    // Port 0 would let the system choose a port that no batch file names.
    FakePorts zero;
    EXPECT_EQ(SearchListenPort({0, false}, zero.Listen()), -1);
    EXPECT_TRUE(zero.tried.empty());
    // Candidates below 1 are passed over without a listen call, so a search from -5 makes its
    // first try at 1.
    FakePorts negative;
    EXPECT_EQ(SearchListenPort({-5, true}, negative.Listen()), 1);
    EXPECT_EQ(negative.tried, std::vector<long>{1});

    // Twenty steps up from 65530 would reach 65550, but the search has to stop after the six ports
    // up to 65535.
    FakePorts top;
    top.taken = {65530, 65531, 65532, 65533, 65534, 65535};
    EXPECT_EQ(SearchListenPort({65530, true}, top.Listen()), -1);
    EXPECT_EQ(top.tried, Range(65530, 6));

    // Adding to this start would overflow a 32-bit long, so the search must give up before it
    // computes or tries a port.
    FakePorts huge;
    EXPECT_EQ(SearchListenPort({2147483647L, true}, huge.Listen()), -1);
    EXPECT_TRUE(huge.tried.empty());
}

class LoggingChecks : public ::testing::Test {
protected:
    LoggingOptionsInput m_input;
    // Lookups match the exact string, so a folder is listed with and without its separator where a
    // test may ask for either form.
    std::set<std::string> m_folders{"/app/", "/app/logs", "/var/logs", "/var/logs/"};
    // Grows with each Check call in a test and is not cleared between them.
    std::vector<std::string> m_asked;

    void SetUp() override
    {
        m_input.port = "7525";
        m_input.logFilename = "%f";
        m_input.logDir = "/var/logs";
        m_input.autoIncrement = true;
        m_input.appFolder = "/app/";
    }

    LoggingOptionsResult Check()
    {
        return CheckLoggingOptions(m_input, [this](const std::string& path) {
            m_asked.push_back(path);
            return m_folders.count(path) > 0;
        });
    }
};

TEST_F(LoggingChecks, FirstFailingCheckNamesItsBoxMessageAndTitle)
{
    struct Case {
        const char* port;
        const char* filename;
        const char* folder;
        LoggingOptionsBox box;
        const char* message;
        const char* title;
    };
    const char* numeric = "The Port number must be numeric!";
    const char* filename = "You must set a filename to use!";
    const char* folder = "Log Directory is not a valid directory!";
    // The first row breaks all three rules and expects the port message, and the fourth breaks two
    // and expects the filename one. This fixes the order as port, filename, folder.
    const Case cases[] = {
        {"abc", "", "", LoggingOptionsBox::txtPort, numeric, "Must be numerical"},
        {"0", "%f", "/var/logs", LoggingOptionsBox::txtPort, numeric, "Must be numerical"},
        {"70000", "%f", "/var/logs", LoggingOptionsBox::txtPort, numeric, "Must be numerical"},
        {"7525", "", "", LoggingOptionsBox::txtLogFilename, filename, "Must have filename"},
        {"7525", "%f", "", LoggingOptionsBox::txtBSPC, folder, "Needs valid directory!"},
        {"7525", "%f", "/var/missing", LoggingOptionsBox::txtBSPC, folder, "Needs valid directory!"},
        {"7525", "%f", "/var/logs/file.txt", LoggingOptionsBox::txtBSPC, folder, "Needs valid directory!"},
    };
    for (const Case& c : cases) {
        m_input.port = c.port;
        m_input.logFilename = c.filename;
        m_input.logDir = c.folder;
        LoggingOptionsResult result = Check();
        SCOPED_TRACE(std::string(c.port) + "|" + c.filename + "|" + c.folder);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.box, c.box);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(result.title, c.title);
        // A failed check hands back no values, so a caller has nothing half-checked to store.
        EXPECT_TRUE(result.values.empty());
    }
}

TEST_F(LoggingChecks, SavedValuesInOrderWithTheSeparatorAddedToTheFolder)
{
    using Values = std::vector<std::pair<std::string, std::string>>;
    m_input.port = "0468";
    m_input.logFilename = "build_%f";
    m_input.autoIncrement = false;
    LoggingOptionsResult result = Check();
    ASSERT_TRUE(result.ok);
    // The whole list is compared, so order counts too. The port stays as typed, "0468" and not
    // "468".
    EXPECT_EQ(result.values, (Values{{"LogFilename", "build_%f"},
                                     {"Port", "0468"},
                                     {"AutoIncrement", "0"},
                                     {"LogDir", "/var/logs/"},
                                     {"SetLog", "True"}}));

    m_input.logDir = "/var/logs/";
    m_input.autoIncrement = true;
    result = Check();
    // Must stop the test on failure, because a failed result has no values to index below.
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.values[2].second, "1");
    EXPECT_EQ(result.values[3].second, "/var/logs/");
}

TEST_F(LoggingChecks, RelativeFolderIsTestedUnderTheProgramFolder)
{
    // The build puts a relative log folder under AppFolder, so the check
    // looks there, not in the current folder.
    m_input.logDir = "logs";
    LoggingOptionsResult result = Check();
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(m_asked, std::vector<std::string>{"/app/logs"});
    EXPECT_EQ(result.values[3].second, "logs/");

    // The same input now fails, which shows that the earlier success rested on this one path.
    m_folders.erase("/app/logs");
    EXPECT_FALSE(Check().ok);
}

} // namespace
