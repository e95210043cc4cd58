#pragma once
// The extended attributes that hold the file metadata other systems keep in
// their catalogues: comments, labels, type and creator codes, Finder flags,
// the immutable marker and creation dates. Linux accepts only namespaced
// names, and unprivileged programs only the "user." namespace.
//
// These names are part of users' files: never change them.

namespace platform::xattr {

// Prefixed to every generic attribute name ("com.example.x" is stored as
// "user.com.example.x").
inline constexpr char kUserPrefix[] = "user.";
inline constexpr int kUserPrefixLength = 5;

// The file comment, under the freedesktop name that file managers show.
// Plain UTF-8.
inline constexpr char kComment[] = "user.xdg.comment";

// The file's tags, under the freedesktop name: the names joined by ",",
// plain UTF-8 without a terminating zero.
inline constexpr char kTags[] = "user.xdg.tags";

// The label index as decimal ASCII digits plus one zero byte; absent for no
// label.
inline constexpr char kLabel[] = "user.zaro.label";

// 32 bytes in the classic Finder-info layout, big-endian: type code at 0,
// creator code at 4, Finder flags (16 bits) at 8, the rest zero. Absent when
// all 32 bytes would be zero.
inline constexpr char kFinderInfo[] = "user.zaro.finderinfo";
inline constexpr int kFinderInfoSize = 32;
inline constexpr unsigned short kFinderFlagExtensionHidden = 0x0010;
inline constexpr unsigned short kFinderFlagHasCustomIcon = 0x0400;

// Present ("1") while a file is marked immutable; the kernel's own flag
// needs privileges.
inline constexpr char kImmutable[] = "user.zaro.immutable";

// A creation date set by the program (Linux cannot set the birth time), as
// decimal seconds since 2001-01-01 00:00:00 UTC plus one zero byte.
inline constexpr char kCreationDate[] = "user.zaro.creationdate";

// "yes" on a sheet's file whose first line names its columns.
inline constexpr char kSheetHeader[] = "user.zaro.tsv_header";

inline constexpr char kResourceData[] = "user.zaro.resources"; // layout: Classes/ResourceForks.h

} // namespace platform::xattr
