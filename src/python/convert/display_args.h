#pragma once

// Arguments and results shared by the text methods of NodeFrame, EdgeFrame and Weftnet.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.h"
#include "display/frame_text.h"
#include "display/model.h"
#include "python/runtime/args.h"
#include "python/convert/values.h"
#include "python/runtime/ref.h"

namespace quivel::py {

/// The signature of a table preview: `(n=<default_n>, *, sort_by=None, descending=False, width=None)`.
Signature preview_signature(std::string_view name, std::string_view default_n);

/// The signature of a graph preview:
/// `(n=<default_n>, *, sort_by=None, expand_attrs=<default_expand>, attrs=None, width=None)`.
Signature graph_preview_signature(std::string_view name, std::string_view default_n, std::string_view default_expand);

/// The display request of a graph preview from the arguments of `graph_preview_signature`:
/// absent attrs are an empty list (a single str is refused), absent width no width.
display::DisplayOptions display_options_arg(const Args& args, display::DisplayView view, std::uint64_t default_n,
                                            bool default_expand);

/// `width` at `index`: absent or None means no limit, else a non-negative int.
std::optional<std::uint64_t> width_arg(const Args& args, std::size_t index);

/// A count at `index`, or `fallback` when the argument was not given.
std::uint64_t count_arg(const Args& args, std::size_t index, std::uint64_t fallback);

/// The preview arguments of a table, `(n, *, sort_by, descending, width)`, in signature order.
display::FrameView frame_view_arg(const Args& args, display::DisplayView view, std::uint64_t default_n);

/// The describe mode at `index` (default "all"); ValueError for a name that is not a mode.
display::DescribeMode describe_mode_arg(const Args& args, std::size_t index);

/// The text as a str, or the error raised as its Python exception.
Ref text_of(Result<std::string> text);

/// The representation of a table: its preview, or "{class_name}(<display error: {}>)" with the
/// failure's exception type and message.
std::string frame_repr_text(std::string_view class_name, Result<std::string> preview);

/// A `__repr__` slot: the text of `render` under the guard; a fault escaping it becomes
/// "{class_name}(<display error: internal fault: {}>)", so that repr never raises (bar memory
/// exhaustion).
PyObject* repr_slot(std::string_view class_name, std::string (*render)(PyObject* self), PyObject* self);

/// The text methods of a table class: `head`, `tail`, `glimpse`, `info`, `schema`, `describe` and
/// `__repr__`. `Texts` names the class (`kTitle`), its reserved columns (`kReserved`), the table of
/// a receiver (`frame(self)`) and its renderers (`view`, `info`, `describe`).
template <class Texts>
struct FrameTextMethods {
  static Ref head(PyObject* self, const Args& args) { return preview(self, args, display::DisplayView::Head); }
  static Ref tail(PyObject* self, const Args& args) { return preview(self, args, display::DisplayView::Tail); }
  static Ref glimpse(PyObject* self, const Args& args) {
    return text_of(display::render_frame_glimpse(Texts::kTitle, *Texts::frame(self).batch(),
                                                 frame_view_arg(args, display::DisplayView::Head, 3)));
  }
  static Ref info(PyObject* self, const Args&) { return str_of(Texts::info(Texts::frame(self))); }
  static Ref schema(PyObject* self, const Args&) {
    return str_of(display::render_frame_schema(Texts::kTitle, *Texts::frame(self).schema(), Texts::kReserved));
  }
  static Ref describe(PyObject* self, const Args& args) {
    return str_of(Texts::describe(Texts::frame(self), describe_mode_arg(args, 0)));
  }
  static PyObject* repr(PyObject* self) { return repr_slot(Texts::kTitle, &repr_text, self); }

 private:
  static Ref preview(PyObject* self, const Args& args, display::DisplayView view) {
    return text_of(Texts::view(Texts::frame(self), frame_view_arg(args, view, 5)));
  }
  static std::string repr_text(PyObject* self) {
    const display::FrameView view{display::DisplayView::HeadTail, 10, std::nullopt, false, 100};
    return frame_repr_text(Texts::kTitle, Texts::view(Texts::frame(self), view));
  }
};

}  // namespace quivel::py
