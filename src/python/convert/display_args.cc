/*
 * Turns the Python arguments of the preview, describe and repr methods into display requests, and
 * turns their text results back into Python strings or exceptions. The signature builders fix the
 * argument positions that display_options_arg and frame_view_arg then read by plain index, so a
 * signature and its reader must change together. frame_repr_text and repr_slot keep repr from
 * raising: a failed preview or a fault while rendering becomes an inline display-error text in
 * place of the table.
 */
#include "python/convert/display_args.h"

#include <exception>

#include "python/convert/values.h"
#include "python/runtime/errors.h"
#include "python/runtime/guard.h"

namespace quivel::py {

// Only n is positional; the flag marks the remaining parameters as keyword-only, so index 0 is n
// and 1 to 3 are sort_by, descending and width.
Signature preview_signature(std::string_view name, std::string_view default_n) {
  return {name, {{"n", default_n}, {"sort_by", "None", true}, {"descending", "False", true}, {"width", "None", true}}};
}

// Indices follow this order: n 0, sort_by 1, expand_attrs 2, attrs 3, width 4.
Signature graph_preview_signature(std::string_view name, std::string_view default_n, std::string_view default_expand) {
  return {name,
          {{"n", default_n},
           {"sort_by", "None", true},
           {"expand_attrs", default_expand, true},
           {"attrs", "None", true},
           {"width", "None", true}}};
}

display::DisplayOptions display_options_arg(const Args& args, display::DisplayView view, std::uint64_t default_n,
                                            bool default_expand) {
  display::DisplayOptions options;
  options.view = view;
  options.n = count_arg(args, 0, default_n);
  options.sort_by = args.optional_str(1);
  // An argument that was not given reads as nullptr and takes the caller's default; a given one
  // must be a bool.
  options.expand_attrs = args.get(2) == nullptr ? default_expand : args.boolean(2);
  // attrs stays at its default-constructed empty value when None or not given.
  if (!args.is_none(3)) options.attrs = args.str_list(3);
  options.width = width_arg(args, 4);
  return options;
}

std::optional<std::uint64_t> width_arg(const Args& args, std::size_t index) {
  if (args.is_none(index)) return std::nullopt;
  return args.u64(index);
}

std::uint64_t count_arg(const Args& args, std::size_t index, std::uint64_t fallback) {
  return args.get(index) == nullptr ? fallback : args.u64(index);
}

display::FrameView frame_view_arg(const Args& args, display::DisplayView view, std::uint64_t default_n) {
  display::FrameView frame_view;
  frame_view.view = view;
  frame_view.n = count_arg(args, 0, default_n);
  frame_view.sort_by = args.optional_str(1);
  // Not given means false, so the sort is ascending unless descending=True is passed.
  frame_view.descending = args.get(2) != nullptr && args.boolean(2);
  frame_view.width = width_arg(args, 3);
  return frame_view;
}

display::DescribeMode describe_mode_arg(const Args& args, std::size_t index) {
  // A missing mode is treated as "all" before parsing, so the default goes through the same check
  // as a given name.
  const std::string mode = args.get(index) == nullptr ? std::string("all") : args.str(index);
  const auto parsed = display::parse_describe_mode(mode);
  if (!parsed) raise(PyExc_ValueError, display::unsupported_describe_mode(mode));
  return *parsed;
}

Ref text_of(Result<std::string> text) { return str_of(unwrap(std::move(text))); }

std::string frame_repr_text(std::string_view class_name, Result<std::string> preview) {
  if (preview.ok()) return std::move(preview).value();
  // The failure is named by the Python exception class its error maps to, as in
  // "<class_name>(<display error: ValueError: message>)".
  Ref type_name = Ref::checked(PyType_GetName(reinterpret_cast<PyTypeObject*>(exception_class(preview.error()))));
  return std::string(class_name) + "(<display error: " + utf8_of(type_name.get()) + ": " + preview.error().message() +
         ">)";
}

PyObject* repr_slot(std::string_view class_name, std::string (*render)(PyObject* self), PyObject* self) {
  return guard([&] {
    std::string failure;
    try {
      return str_of(render(self));
    } catch (const ErrorSet&) {
      // A Python error is already set here; clearing it lets the slot return a plain string
      // without an exception still pending.
      PyErr_Clear();
      failure = "error while rendering";
    } catch (const std::bad_alloc&) {
      // Memory exhaustion is rethrown to the guard rather than being reported as a display text.
      throw;
    } catch (const std::exception& fault) {
      failure = std::string("internal fault: ") + fault.what();
    }
    // Reached only after a caught failure; the string is built outside the try so that an error
    // while building it is not caught by the handlers above.
    return str_of(std::string(class_name) + "(<display error: " + failure + ">)");
  });
}

}  // namespace quivel::py
