/*
 * Cuts a file back to its tail: it copies everything after the first delimiter in the last
 * `target` bytes into a new temporary file beside it, deletes the original and renames the copy
 * into its place. The write used for the copy is held atomically and can be swapped through
 * SetCopyWriteFunction. Any step that fails throws Tessel::Error. A guard object then closes and
 * deletes the temporary file unless the rename has already succeeded.
 */
#include "common/LogTrace.h"

#include "foundation/GetErrorMessage.h"
#include "foundation/Trace.h"

#include <windows.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <memory>
#include <random>

namespace LogTrace {

namespace {

std::atomic<CopyWriteFunction> g_copyWrite{&std::fwrite};

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Turns the errno of a failed _wrename into the user's text; EACCES is read as the destination
// still existing, which happens when the earlier removal of the log failed.
const wchar_t* RenameErrorText(int error)
{
    switch (error) {
    case ENOENT:
        return L"File or path not found";
    case EACCES:
        return L"The destination file already exists";
    case EINVAL:
        return L"Name contains invalid characters";
    default:
        return L"Unable to move the file";
    }
}

// Keeps the trailing separator, so "C:\logs\app.log" gives "C:\logs\"; a bare name gives an empty
// folder, and the temporary file is then made relative to the current directory.
std::wstring FolderOf(const std::wstring& path)
{
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// "temp_" and random digits: five for the first try, six for the next twelve, seven for the twelve after.
FilePtr CreateTemporaryFile(const std::wstring& folder, std::wstring& name)
{
    // Mixing in the thread id gives threads that start within the same tick different digit
    // sequences.
    std::mt19937 random(GetTickCount() ^ (GetCurrentThreadId() << 16));
    // There are 97 tries: one of five digits, then twelve tries at each length from six up to
    // thirteen digits (attempt 13 gives 6 + 12 / 12 = 7 digits).
    for (int attempt = 0; attempt < 1 + 12 * 8; ++attempt) {
        int digits = attempt == 0 ? 5 : 6 + (attempt - 1) / 12;
        std::wstring candidate = folder + L"temp_";
        for (int i = 0; i < digits; ++i)
            candidate += static_cast<wchar_t>(L'0' + random() % 10);
        // A name that is already taken is skipped without being opened.
        if (GetFileAttributesW(candidate.c_str()) != INVALID_FILE_ATTRIBUTES)
            continue;
        // CREATE_NEW: never take over a file that appeared in between.
        HANDLE handle = CreateFileW(candidate.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            continue;
        // Until the descriptor exists, the handle is still this function's to close; afterwards
        // the descriptor owns it, so _close at the end releases both when _fdopen fails.
        int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
        if (descriptor == -1) {
            CloseHandle(handle);
            continue;
        }
        if (FILE* file = _fdopen(descriptor, "w+b")) {
            name = candidate;
            return FilePtr(file);
        }
        _close(descriptor);
    }
    return nullptr;
}

} // namespace

CopyWriteFunction SetCopyWriteFunction(CopyWriteFunction function)
{
    // Passing null restores std::fwrite instead of storing a null function.
    return g_copyWrite.exchange(function ? function : &std::fwrite);
}

void ShrinkFile(const std::wstring& path, uint64_t size, uint64_t target, char delimiter)
{
    // A file already within the target is left untouched.
    if (target >= size)
        return;
    FilePtr source(_wfopen(path.c_str(), L"rb"));
    if (!source)
        throw Tessel::Error(L"Unable to open the file");
    // Reading starts `target` bytes before the end, and everything up to and including the first
    // delimiter is skipped, so the kept text begins at a whole line: for a size of 1000 and a
    // target of 900, reading starts at offset 100, and a newline at 130 makes the copy start at
    // 131, keeping 869 bytes.
    _fseeki64(source.get(), static_cast<long long>(size - target), SEEK_SET);
    int c;
    while ((c = std::fgetc(source.get())) != EOF && c != static_cast<unsigned char>(delimiter)) {
    }
    // When the tail holds no delimiter, nothing is copied, and the file is replaced by an empty
    // one.
    const bool found = c != EOF;
    if (!found)
        REPORT_FAILURE(L"Didn't find the delimiter before ending!");

    // The temporary file lives beside the log: a rename across volumes after deleting the log would lose it.
    std::wstring temporaryName;
    FilePtr temporary = CreateTemporaryFile(FolderOf(path), temporaryName);
    if (!temporary)
        throw Tessel::Error(L"Unable to open a temporary file");
    // An open file cannot be deleted: the copy is closed first (a failed copy, e.g. on a full disk, left one
    // temporary file per record behind).
    struct TemporaryRemover {
        // The destructor runs on every throw below as well as on the normal return, so it decides
        // by `keep` alone.
        const std::wstring& name;
        FilePtr& file;
        bool keep = false;
        ~TemporaryRemover()
        {
            file.reset();
            if (!keep)
                _wremove(name.c_str());
        }
    } remover{temporaryName, temporary};

    if (found) {
        char block[8192];
        for (;;) {
            size_t read = std::fread(block, 1, sizeof block, source.get());
            // A short write from the copy function counts as a failure, as on a full disk.
            if (read > 0 && g_copyWrite.load()(block, 1, read, temporary.get()) != read)
                throw Tessel::Error(L"Trouble writing to a temporary file");
            // A short read means either the end of the file or a read error; ferror tells the two
            // apart.
            if (read < sizeof block) {
                if (std::ferror(source.get()))
                    throw Tessel::Error(L"Trouble reading the file");
                break;
            }
        }
    }
    // The source is closed before the original is removed at the next step.
    source.reset();
    // release() hands the FILE to fclose here, so the remover's reset has nothing left to close;
    // buffered data is flushed at this point, so a write failure can still show up now.
    if (std::fclose(temporary.release()) != 0)
        throw Tessel::Error(L"Trouble writing to a temporary file");

    // The result is ignored; if the removal failed, the rename fails too, and that error is
    // thrown.
    _wremove(path.c_str());
    if (_wrename(temporaryName.c_str(), path.c_str()) != 0) {
        int error = errno;
        const wchar_t* reason = RenameErrorText(error);
        TRACE(L"ShrinkFile: Failed to rename shrunken file [%s] back to the original [%s]: [%s]\n",
              temporaryName.c_str(), path.c_str(), reason);
        throw Tessel::Error(std::wstring(L"Unable to rename the shrunken file: ") + reason, false, error);
    }
    // Only after a successful rename does the temporary file, now named as the log, escape
    // deletion.
    remover.keep = true;
}

} // namespace LogTrace
