#pragma once

#include "ByteBuffer.h"
#include "Failure.h"
#include "FileIo.h"
#include "Rebuild.h"
#include "RunResult.h"
#include "UnnamedOutput.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One file of a folder batch, from its reading to its writing. The rebuilt file is written in
// pieces of the file read and of its new references, never put together: the bytes held are
// about once the file.
struct BatchFileWork {
    // A failure met ahead of the file's turn: the file is done again in its turn, logged.
    bool redo = false;
    // Read on the ordering thread in the file's turn: nothing has been named since, so the
    // file read is the one its name leads to.
    bool readInTurn = false;
    RunResult result = RunFailed;
    Failure failure; // why it failed
    std::string log; // the lines logged after the file's name
    // The file read and its new references, while they are still to be written; null once
    // written, or when not to be written.
    std::unique_ptr<CByteBuffer> input;
    std::unique_ptr<CByteBuffer> references;
    std::vector<RewritePiece> pieces;
    CUnnamedOutput unnamed;   // written ahead of its turn, to be named in it
    uint64_t reserved = 0;    // bytes of the memory budget it holds
    bool sourceKnown = false; // source: the file that was read
    FileIdentity source;

    bool Held() const { return input != nullptr; }
    // Buffers for the file: the calling thread's spares, or new ones.
    void TakeBuffers();
    // The buffers go back to the calling thread's spares.
    void GiveBack();
    // As new, for another file, keeping the room its lines and pieces took.
    void Reset();
};

// The works the ordering thread is done with, for the workers' next files: a work is made once
// for each place ahead rather than once for each file. Freeing each on the ordering thread, away
// from the worker whose memory it took, had both wait on that memory's lock. Both sides hand
// works over a few at a time, and the ordering thread never waits for the others to do so.
class CWorkSpares {
public:
    // Each worker keeps the spares it took in a list of its own.
    using Own = std::vector<std::unique_ptr<BatchFileWork>>;

    explicit CWorkSpares(size_t most) : m_most(most) {}

    // On a worker: a work as new, from its own spares, from those kept, or a new one.
    std::unique_ptr<BatchFileWork> Take(Own& own);
    // On the ordering thread: keeps work for a later file, unless it still holds a file written
    // ahead or enough are kept.
    void Keep(std::unique_ptr<BatchFileWork> work);

private:
    static constexpr size_t kHandOver = 8;

    const size_t m_most;
    Own m_kept; // the ordering thread's, until handed over
    std::mutex m_mutex;
    Own m_spares; // under m_mutex
};
