/*
 * Implements extract as a table row and its handler, which passes the three operands to
 * ExtractArchivedFile and turns the outcome into an exit status.
 */
#include "ArchiveExtract.h"
#include "CommandArgs.h"
#include "CommandIo.h"

namespace {

constexpr CliOperand kOperands[] = {{.name = "ARCHIVE"}, {.name = "NAME"}, {.name = "DEST"}};

int RunExtract(const CommandArgs& parsed, const CommandContext& context) {
    const std::vector<std::string>& args = parsed.operands;
    std::FILE* out = context.out;
    std::FILE* err = context.err;
    CScopedLogSink log(out);
    Failure failure;
    // The operands are read by position with no count check here, so the row must go on requiring
    // all three. The log goes to out, a failure to err.
    if (!ExtractArchivedFile(args[0], args[1], args[2], &failure)) {
        ReportFailure(err, failure);
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace

extern const CliCommand kExtractCommand = {
    .name = "extract",
    .usage = "varnhold-cli extract ARCHIVE NAME DEST\n",
    .summary = "extract  writes the file NAME of the BSA archive ARCHIVE (as meshes\\x.nif, in any "
               "case) to\n"
               "         DEST, creating its folders; an existing DEST is never overwritten.\n",
    .operands = kOperands,
    .tooFew = "extract takes an ARCHIVE, a NAME and a DEST",
    .tooMany = "extract takes an ARCHIVE, a NAME and a DEST",
    .dashOperands = true,
    .run = RunExtract,
};
