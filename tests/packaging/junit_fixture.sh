# Sourced by the tests of the end-of-run summaries. junit FILE CASE...: writes a JUnit file as
# `ctest --output-junit` does; a CASE is "name|status|output lines" (status run, fail or notrun,
# output with \n between lines and XML escapes as ctest writes them).
junit() {
    local file=$1 c name status text
    shift
    {
        echo '<?xml version="1.0" encoding="UTF-8"?>'
        echo "<testsuite name=\"Linux-c++\" tests=\"$#\">"
        for c in "$@"; do
            IFS='|' read -r name status text <<<"$c"
            echo "  <testcase name=\"$name\" classname=\"$name\" time=\"0.01\" status=\"$status\">"
            [ "$status" = fail ] && echo '    <failure message=""/>'
            [ "$status" = notrun ] && echo '    <skipped message="Skipped"/>'
            printf '    <system-out>%b</system-out>\n' "$text"
            echo '  </testcase>'
        done
        echo '</testsuite>'
    } >"$file"
}
