#pragma once

#include <string>
#include <sys/types.h>

// A new file that appears under its name only when it is complete: it is
// written under a temporary name beside its target and renamed at the end,
// never in place of a file that exists (also one that came meanwhile).
// Destroyed before that, it removes its temporary file, so a failure leaves
// nothing behind. A writer that is killed cannot: it holds a lock on its
// temporary file while it lives, and the next NewFile for the same target
// removes such files whose lock is free.
//
// A target that is a symbolic link to nothing is made where the link points,
// as a program that opens the target through the link finds it.
//
// The file gets the modes a new file of the user gets (0666 less the umask);
// in a folder that passes its group on to new files (set-group-ID) and that
// the group may write, the group may read and write the file too, as a
// database shared by the group's members needs.
class NewFile {
public:
    // What commit() does with a file that exists under the target's name.
    enum class Existing {
        Refuse,  // leaves it and fails
        Replace, // puts the new file in its place (which the user agreed to)
    };

    // Removes what stopped writers of target left, then creates the temporary
    // file beside target. Raises CopyError (Target) when target exists
    // already (unless it is to be replaced) or its folder cannot be written.
    explicit NewFile(const std::string& target, Existing existing = Existing::Refuse);
    ~NewFile();

    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Where the file appears: target, or where a link to nothing points.
    const std::string& target() const { return target_; }
    // The temporary file to write, until commit().
    const std::string& temporary() const { return temporary_; }

    // Renames the temporary file, closed by its writer, to the target. Raises
    // CopyError (Target) when the target came meanwhile (and is not to be
    // replaced) or the rename fails; the temporary file is removed then.
    void commit();

    // The modes a new file in folder gets, for the umask given. Raises nothing.
    static mode_t modeIn(const std::string& folder, mode_t umask);

private:
    [[noreturn]] void fail(const std::string& what) const;

    std::string name_; // as given, for messages
    std::string target_;
    std::string temporary_;
    int lock_ = -1; // the temporary file, locked while this writer lives
    bool committed_ = false;
    Existing existing_ = Existing::Refuse;
};
