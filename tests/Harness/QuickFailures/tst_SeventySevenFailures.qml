import QtQuick
import QtTest

// Exactly 77 failing tests, as many as CTest's mark of a skipped test: the program that runs them
// must still end as a failure.
TestCase {
    name: "SeventySevenFailures"

    function test_fails_data() {
        return Array.from({ length: 77 }, (_, row) => ({ tag: "row " + (row + 1) }))
    }

    function test_fails(data) {
        fail("fails on purpose: " + data.tag)
    }
}
