#include "ListCommand.h"

#include "CommandIo.h"
#include "CommandTable.h"
#include "TerminalProgress.h"

#include <unistd.h>

void PrintJsonBytes(std::FILE* out, const std::string& bytes) {
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\') {
            std::fputc('\\', out);
            std::fputc(byte, out);
        } else if (byte < 0x20 || byte >= 0x7F) {
            std::fprintf(out, "\\u%04x", byte);
        } else {
            std::fputc(byte, out);
        }
    }
}

void PrintPlainPath(std::FILE* out, const std::string& path) {
    // Runs of printable bytes go out in one call each: a check prints thousands of paths.
    size_t start = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        const auto byte = static_cast<unsigned char>(path[i]);
        if (byte < 0x20 || byte == 0x7F) {
            std::fwrite(path.data() + start, 1, i - start, out);
            std::fprintf(out, "\\x%02X", byte);
            start = i + 1;
        }
    }
    std::fwrite(path.data() + start, 1, path.size() - start, out);
}

void PrintJsonReferenceFields(std::FILE* out, size_t index, const TextureRef& ref) {
    std::fprintf(out, "\"index\":%zu,\"offset\":%u,\"path\":\"", index, ref.offset);
    PrintJsonBytes(out, ref.path);
    std::fputc('"', out);
    // Only files whose header has the tables tell a block's reference from a header string.
    if (ref.block >= 0) {
        std::fprintf(out, ",\"block\":%lld", static_cast<long long>(ref.block));
    } else if (ref.block == kBlockHeader) {
        std::fputs(",\"block\":\"header\"", out);
    }
}

bool ParseListArgs(const std::vector<std::string>& args, ListRequest& request, std::string& error) {
    request = ListRequest{};
    std::vector<std::string> files;
    for (const std::string& arg : args) {
        if (arg == "--json") {
            request.json = true;
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 1) {
        error = "list takes exactly one FILE";
        return false;
    }
    request.file = files[0];
    return true;
}

int RunListCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    ListRequest request;
    if (std::string error; !ParseListArgs(args, request, error)) {
        return UsageError(err, error);
    }
    CScopedLogSink log(err);
    if (request.file.empty()) {
        LogPrintf("No source file selected.\n");
        return kExitFailed;
    }
    CInterruptProgress progress;
    // A file large enough to take more than a moment shows its progress on the terminal.
    CTerminalProgress line(&progress, ::fileno(err), {kSingleRunFirstDraw});
    line.SetSingleFile(request.file);
    log.Sink().ShareTerminal(&line);
    CNifRewriter rewriter(&line);
    std::vector<TextureRef> table;
    Failure failure;
    const RunResult result = rewriter.ListTextures(request.file, table, &failure);
    line.Finish();
    if (result == RunDone) {
        for (size_t i = 0; i < table.size(); ++i) {
            if (request.json) {
                std::fputc('{', out);
                PrintJsonReferenceFields(out, i, table[i]);
                std::fputs("}\n", out);
            } else {
                std::fprintf(out, "%zu\t%u\t", i, table[i].offset);
                PrintPlainPath(out, table[i].path);
                std::fputc('\n', out);
            }
            NoteOutputError(out);
        }
    }
    return FinishSingleRun(result, failure, err);
}
