# GCC 12's reports at -O2 that are false, each silenced for its one file and only in the
# optimised builds (the ci build's -O1 still reports them). The release check (the "warnings"
# preset, run by ./test) fails on any report that isn't in this table.
function(ombrel_false_alarm target file warning)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND TARGET ${target})
    set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/${file} TARGET_DIRECTORY ${target} APPEND
                 PROPERTY COMPILE_OPTIONS "$<$<NOT:$<CONFIG:Debug>>:-Wno-${warning}>")
  endif()
endfunction()

# An optional read right after the test that it holds a value (GCC bug 80635).
ombrel_false_alarm(ombrel_formats formats/authenticode.cpp maybe-uninitialized)
ombrel_false_alarm(ombrel_compat compat/compat_scanner.cpp maybe-uninitialized)
ombrel_false_alarm(ombrel_compat compat/compat_labels.cpp maybe-uninitialized)
ombrel_false_alarm(ombrel_play play/mangohud_log.cpp maybe-uninitialized)
ombrel_false_alarm(ombrel_library_adding library/adding/installer_watch.cpp maybe-uninitialized)
ombrel_false_alarm(ombrel_library library/removal_run.cpp maybe-uninitialized)
ombrel_false_alarm(ombrel_platform platform/status_notifier_item.cpp maybe-uninitialized)
# Copies of a variant of records and of a record with strings, moved whole.
ombrel_false_alarm(ombrel_model model/user_notes.cpp maybe-uninitialized)
ombrel_false_alarm(ombrel_library_adding library/adding/wine_prefix_finder.cpp maybe-uninitialized)
# The destructor of a GameSettingValue temporary that holds a map: GCC follows the variant's
# other alternative (an artwork's file path) and reports its vector's delete as one of a stack
# object.
ombrel_false_alarm(ombrel_ui_settings ui/settings/setting_words.cpp free-nonheap-object)
# std::string joined with operator+ (GCC bugs 105329 and 105651).
ombrel_false_alarm(ombrel_engine engine/engine_release.cpp array-bounds)
ombrel_false_alarm(ombrel_engine engine/engine_release.cpp stringop-overflow)
ombrel_false_alarm(ombrel_core core/store_description.cpp array-bounds)
ombrel_false_alarm(ombrel_core core/store_description.cpp stringop-overflow)
ombrel_false_alarm(ombrel_core core/tuning_profile.cpp array-bounds)
ombrel_false_alarm(ombrel_core core/tuning_profile.cpp stringop-overflow)
ombrel_false_alarm(ombrel_bottles bottles/engine_tuning_environment.cpp restrict)
ombrel_false_alarm(ombrel_ui_settings ui/settings/settings_form_parts.cpp restrict)
