#include "ExtractCommand.h"

#include "ArchiveExtract.h"
#include "CommandIo.h"
#include "CommandTable.h"

int RunExtractCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    if (args.size() != 3) {
        return UsageError(err, "extract takes an ARCHIVE, a NAME and a DEST");
    }
    CScopedLogSink log(out);
    Failure failure;
    if (!ExtractArchivedFile(args[0], args[1], args[2], &failure)) {
        ReportFailure(err, failure);
        return kExitFailed;
    }
    return kExitOk;
}
