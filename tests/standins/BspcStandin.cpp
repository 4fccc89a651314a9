// bspc-standin: a stand-in for the bot-area compiler BSPC 2.2. "-bsp2aas
// <file.bsp>" writes <file>.aas beside the .bsp. As with the real one, it
// writes its log "bspc.log" into the folder it runs in (and says so); an
// unknown parameter (such as -connect) prints "unknown parameter", the usage,
// writes nothing and exits with 0; a missing .bsp file prints "no files
// found" and exits with 0 too. "-reach <file.bsp>" recomputes the
// reachability of the existing <file>.aas (a missing one exits with 1) and
// takes the .bsp's checksum. BSPC_STANDIN_MODE: "leak" fails as the real
// one fails on a map built with -meta without -forcesidesvisible ("0 brush
// sides textured", "ERROR: **** leaked ****", exit code 1, no .aas);
// "crash" ends by signal 11 (SIGSEGV) before writing anything.
// STANDIN_CALLS: see CallLog.h.

#include "CallLog.h"
#include "PathParts.h"
#include "StandinSystem.h"
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

void Usage()
{
    std::printf("Usage:   bspc [-<switch> [-<switch> ...]]\n"
                "Example: bspc -bsp2aas d:\\quake3\\baseq3\\maps\\mymap?.bsp\n"
                "Switches:\n"
                "   bsp2aas  <[pakfilter/]filter.bsp>    = convert BSP to AAS\n"
                "   forcesidesvisible                    = force all sides to be visible\n"
                "   optimize                             = optimize the AAS file\n"
                "   threads  <X>                         = use X threads\n");
}

} // namespace

// The log the real one keeps in its current folder, with what it printed.
class BspcLog {
public:
    BspcLog()
        : m_file("bspc.log", std::ios::binary | std::ios::trunc)
    {
        std::printf("Opened log bspc.log\n");
    }
    ~BspcLog()
    {
        std::printf("Closed log bspc.log\n");
        m_file << "Closed log bspc.log\n";
    }
    BspcLog(const BspcLog&) = delete;
    BspcLog& operator=(const BspcLog&) = delete;

    void Print(const std::string& text)
    {
        std::fputs(text.c_str(), stdout);
        m_file << text;
        m_file.flush();
    }

private:
    std::ofstream m_file;
};

int main(int argc, char** argv)
{
    BspcLog log;
    log.Print("BSPC version 2.2 (stand-in for Orvane)\n");
    RecordCall("bspc", argc, argv);
    const char* modeSetting = std::getenv("BSPC_STANDIN_MODE");
    const std::string mode = modeSetting ? modeSetting : "";
    static const std::set<std::string> flags = {
        "-forcesidesvisible", "-optimize", "-grapplereach", "-nograpplereach", "-noverbose",
        "-breadthfirst", "-capsule", "-nobrushmerge", "-freetree", "-noliquids", "-nocsg",
    };
    static const std::set<std::string> withValue = {"-threads", "-cfg", "-output"};
    std::vector<std::string> files;
    bool reach = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-bsp2aas" || a == "-reach") {
            reach = a == "-reach";
            // Every following argument that is no option names a file.
            while (i + 1 < argc && argv[i + 1][0] != '-')
                files.push_back(argv[++i]);
        } else if (withValue.count(a) && i + 1 < argc) {
            ++i;
        } else if (!flags.count(a)) {
            std::printf("unknown parameter %s\n", a.c_str());
            Usage();
            return 0;
        }
    }
    if (files.empty()) {
        Usage();
        return 0;
    }
    for (const std::string& bsp : files) {
        std::ifstream in(bsp, std::ios::binary);
        if (!in) {
            log.Print("no files found\nBSPC run time is     0 seconds\n");
            return 0;
        }
        if (mode == "crash") {
            std::fflush(stdout);
            standin::Crash();
        }
        if (mode == "leak") {
            log.Print("bsp2aas: " + bsp + "\n     0 brush sides textured out of 36\n------ FloodEntities -------\n"
                      "WARNING: no entities inside\nERROR: **** leaked ****\n\n");
            return 1;
        }
        const std::string aas = WithoutExtension(bsp) + ".aas";
        if (reach && !std::ifstream(aas, std::ios::binary)) {
            std::printf("ERROR: couldn't open %s\n", aas.c_str());
            return 1;
        }
        std::printf("%s %s\nwriting %s\n", reach ? "-reach" : "-bsp2aas", bsp.c_str(), aas.c_str());
        std::ofstream out(aas, std::ios::binary | std::ios::trunc);
        out << "EAAS" << '\x05' << '\0' << '\0' << '\0';
        if (!out.flush()) {
            std::printf("ERROR: couldn't write %s\n", aas.c_str());
            return 1;
        }
    }
    std::printf("done\n");
    return 0;
}
