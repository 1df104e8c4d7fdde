// Checks of a classic-format file (CDF-1, CDF-2, CDF-5) that netCDF itself does not make when it
// opens one, and that a damaged or hostile file would otherwise pass:
//  - the header, before netCDF reads it: netCDF keeps a name of any length and copies it whole
//    into the caller's buffer, which its interface sizes for NC_MAX_NAME characters; and it
//    believes the counts of a header that runs past the end of the file, asking for gigabytes
//    for a file of a few bytes; and it accepts a variable of the string type, which it then
//    divides by (a crash on a division by zero);
//  - the length: netCDF reads the part of a file that was cut short as zeros, without a word.
#include <netcdf.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "qx_internal.h"

namespace {

// A name's or an attribute's bytes rounded up to a multiple of 4.
std::uint64_t padded(std::uint64_t n) { return n + (4 - n % 4) % 4; }

// Walks the header of a classic-format file, as the format lays it out, far enough to see the
// length of every name. Reads only what it needs; never reads past the end of the file.
class HeaderWalk {
 public:
  explicit HeaderWalk(std::FILE* f) : f_(f) {}

  // NC_NOERR; NC_EMAXNAME when a name is longer than NC_MAX_NAME; NC_ETRUNC when the header runs
  // past the end of the file; NC_EBADTYPE for a type the format does not have; NC_ENOTNC when it
  // does not hold together otherwise. The caller has checked the magic number.
  int run() {
    std::array<unsigned char, 4> magic{};
    if (!bytes(magic.data(), 4) || magic[0] != 'C' || magic[1] != 'D' || magic[2] != 'F') return NC_ENOTNC;
    if (magic[3] == 1) {
      count_ = 4;
      offset_ = 4;
    } else if (magic[3] == 2) {
      count_ = 4;
      offset_ = 8;
    } else if (magic[3] == 5) {
      count_ = 8;
      offset_ = 8;
    } else {
      return NC_ENOTNC;
    }
    std::uint64_t n = 0;
    if (!number(count_, n)) return NC_ENOTNC;  // number of records
    // Dimensions: name, length.
    if (!list(0x0A, n)) return failure_;
    for (std::uint64_t d = 0; d < n; ++d)
      if (!name() || !skip(count_)) return failure_;
    if (!attributes()) return failure_;
    // Variables: name, dimension ids, attributes, type, size, start.
    if (!list(0x0B, n)) return failure_;
    for (std::uint64_t v = 0; v < n; ++v) {
      std::uint64_t rank = 0;
      std::uint64_t type = 0;
      if (!name() || !number(count_, rank) || !skip_many(rank, count_) || !attributes() || !number(4, type))
        return failure_;
      if (type_size(type) == 0) return NC_EBADTYPE;
      if (!skip(count_ + offset_)) return failure_;
    }
    return NC_NOERR;
  }

 private:
  bool bytes(unsigned char* out, std::size_t n) {
    if (std::fread(out, 1, n, f_) == n) return true;
    failure_ = NC_ETRUNC;  // the header runs past the end of the file
    return false;
  }
  bool number(std::uint64_t width, std::uint64_t& value) {
    std::array<unsigned char, 8> b{};
    if (!bytes(b.data(), width)) return false;
    value = 0;
    for (std::uint64_t k = 0; k < width; ++k) value = value << 8 | b[k];
    return true;
  }
  bool skip(std::uint64_t n) {
    const long here = std::ftell(f_);
    if (here < 0 || n > size_ || static_cast<std::uint64_t>(here) > size_ - n ||
        std::fseek(f_, static_cast<long>(n), SEEK_CUR) != 0) {
      failure_ = NC_ETRUNC;  // the header runs past the end of the file
      return false;
    }
    return true;
  }
  bool skip_many(std::uint64_t count, std::uint64_t each) {
    if (each != 0 && count > size_ / each) {
      failure_ = NC_ETRUNC;
      return false;
    }
    return skip(count * each);
  }
  bool name() {
    std::uint64_t length = 0;
    if (!number(count_, length)) return false;
    if (length > NC_MAX_NAME) {
      failure_ = NC_EMAXNAME;
      return false;
    }
    return skip(padded(length));
  }
  // A list's tag and number of elements: the tag or 0 (an absent list, with no elements).
  bool list(std::uint64_t tag, std::uint64_t& n) {
    std::uint64_t t = 0;
    if (!number(4, t) || !number(count_, n)) return false;
    if ((t == tag) || (t == 0 && n == 0)) return true;
    failure_ = NC_ENOTNC;
    return false;
  }
  bool attributes() {
    std::uint64_t n = 0;
    if (!list(0x0C, n)) return false;
    for (std::uint64_t a = 0; a < n; ++a) {
      std::uint64_t type = 0, values = 0;
      if (!name() || !number(4, type) || !number(count_, values)) return false;
      const std::uint64_t size = type_size(type);
      if (size == 0) {
        failure_ = NC_EBADTYPE;
        return false;
      }
      if (values > size_ / size) {
        failure_ = NC_ETRUNC;
        return false;
      }
      if (!skip(padded(values * size))) return false;
    }
    return true;
  }
  // Bytes of a value of the type; 0 for a type the format does not have (netCDF takes the
  // string type of its newer format here, and then divides by its size of 0).
  std::uint64_t type_size(std::uint64_t type) const {
    const bool extended = count_ == 8;  // CDF-5 adds the unsigned and 64-bit types
    switch (type) {
      case NC_BYTE: case NC_CHAR: return 1;
      case NC_SHORT: return 2;
      case NC_INT: case NC_FLOAT: return 4;
      case NC_DOUBLE: return 8;
      case NC_UBYTE: return extended ? 1 : 0;
      case NC_USHORT: return extended ? 2 : 0;
      case NC_UINT: return extended ? 4 : 0;
      case NC_INT64: case NC_UINT64: return extended ? 8 : 0;
      default: return 0;
    }
  }

 public:
  std::uint64_t size_ = 0;  // of the file

 private:
  std::FILE* f_;
  std::uint64_t count_ = 4;   // bytes of a count or a length
  std::uint64_t offset_ = 4;  // bytes of a variable's start
  int failure_ = NC_ENOTNC;
};

// The least size of a file with this header and these data: the header as its contents encode
// it, then every variable's values without the padding between them (a writer may add free space
// and alignment, never less), so a complete file always reaches it.
class MinimumSize {
 public:
  MinimumSize(int ncid, int format)
      : ncid_(ncid), count_(format == NC_FORMAT_CDF5 ? 8 : 4), offset_(format == NC_FORMAT_CLASSIC ? 4 : 8) {}

  // False when netCDF cannot describe the file (the check is then left to netCDF).
  bool compute(std::uint64_t& total) {
    int ndims = 0, nvars = 0, natts = 0, unlimited = -1;
    if (nc_inq(ncid_, &ndims, &nvars, &natts, &unlimited) != NC_NOERR) return false;
    add(4 + count_);  // magic, number of records
    add(4 + count_);  // dimension list
    for (int d = 0; d < ndims; ++d) {
      std::array<char, NC_MAX_NAME + 1> name{};
      if (nc_inq_dimname(ncid_, d, name.data()) != NC_NOERR) return false;
      add_name(name.data());
      add(count_);
    }
    if (!add_attributes(NC_GLOBAL, natts)) return false;
    add(4 + count_);  // variable list
    for (int v = 0; v < nvars; ++v) {
      std::array<char, NC_MAX_NAME + 1> name{};
      std::array<int, NC_MAX_VAR_DIMS> dims{};
      nc_type type = NC_NAT;
      int rank = 0, vatts = 0;
      std::size_t bytes = 0;
      if (nc_inq_varndims(ncid_, v, &rank) != NC_NOERR || rank < 0 || rank > NC_MAX_VAR_DIMS ||
          nc_inq_var(ncid_, v, name.data(), &type, &rank, dims.data(), &vatts) != NC_NOERR ||
          nc_inq_type(ncid_, type, nullptr, &bytes) != NC_NOERR)
        return false;
      add_name(name.data());
      add(count_ + static_cast<std::uint64_t>(rank) * count_);
      if (!add_attributes(v, vatts)) return false;
      add(4 + count_ + offset_);  // type, size, start of the data
      std::uint64_t values = bytes;
      for (int k = 0; k < rank; ++k) {
        std::size_t length = 0;  // for the unlimited dimension, the number of records
        if (nc_inq_dimlen(ncid_, dims[static_cast<std::size_t>(k)], &length) != NC_NOERR) return false;
        if (__builtin_mul_overflow(values, static_cast<std::uint64_t>(length), &values)) overflow_ = true;
      }
      add(values);
    }
    total = overflow_ ? UINT64_MAX : total_;
    return true;
  }

 private:
  void add(std::uint64_t n) {
    if (__builtin_add_overflow(total_, n, &total_)) overflow_ = true;
  }
  void add_name(const char* name) { add(count_ + padded(std::char_traits<char>::length(name))); }
  bool add_attributes(int varid, int natts) {
    add(4 + count_);
    for (int a = 0; a < natts; ++a) {
      std::array<char, NC_MAX_NAME + 1> name{};
      nc_type type = NC_NAT;
      std::size_t length = 0, bytes = 0;
      if (nc_inq_attname(ncid_, varid, a, name.data()) != NC_NOERR ||
          nc_inq_att(ncid_, varid, name.data(), &type, &length) != NC_NOERR ||
          nc_inq_type(ncid_, type, nullptr, &bytes) != NC_NOERR)
        return false;
      add_name(name.data());
      std::uint64_t values = 0;
      if (__builtin_mul_overflow(static_cast<std::uint64_t>(length), static_cast<std::uint64_t>(bytes), &values))
        overflow_ = true;
      add(4 + count_ + padded(values));
    }
    return true;
  }

  int ncid_;
  std::uint64_t count_;   // bytes of a count or a length in the header
  std::uint64_t offset_;  // bytes of a variable's start
  std::uint64_t total_ = 0;
  bool overflow_ = false;
};

bool classic_format(int format) {
  return format == NC_FORMAT_CLASSIC || format == NC_FORMAT_64BIT_OFFSET || format == NC_FORMAT_CDF5;
}

}  // namespace

namespace qx {

int check_header(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return NC_NOERR;  // left to netCDF
  std::array<unsigned char, 4> magic{};
  const bool classic = std::fread(magic.data(), 1, 4, f) == 4 && magic[0] == 'C' && magic[1] == 'D' &&
                       magic[2] == 'F' && (magic[3] == 1 || magic[3] == 2 || magic[3] == 5);
  int status = NC_NOERR;
  struct stat st {};
  if (classic && ::fstat(::fileno(f), &st) == 0 && std::fseek(f, 0, SEEK_SET) == 0) {
    HeaderWalk walk(f);
    walk.size_ = static_cast<std::uint64_t>(st.st_size);
    status = walk.run();
  }
  std::fclose(f);
  return status;
}

int check_length(int ncid, const std::string& path) {
  int format = 0;
  if (nc_inq_format(ncid, &format) != NC_NOERR || !classic_format(format)) return NC_NOERR;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return NC_NOERR;  // left to netCDF
  std::uint64_t need = 0;
  if (MinimumSize(ncid, format).compute(need) && static_cast<std::uint64_t>(st.st_size) < need) return NC_ETRUNC;
  return NC_NOERR;
}

}  // namespace qx
