#include "ExtractCommand.h"

#include "ArchiveExtract.h"
#include "CommandIo.h"
#include "CommandTable.h"
#include "FailureReason.h"

int RunExtractCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    if (args.size() != 3) {
        return UsageError(err, "extract takes an ARCHIVE, a NAME and a DEST");
    }
    CScopedLogSink log(out);
    ClearFailureReason();
    if (!ExtractArchivedFile(args[0], args[1], args[2])) {
        ReportFailureReason(err);
        return kExitFailed;
    }
    return kExitOk;
}
