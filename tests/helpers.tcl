# Shared fixtures for the tcltest files: each of them sources this file.
package require tcltest 2.5
namespace import -force tcltest::*
package require vellum 0.0
package require photolink 0.0
package require vtest 0.0

# A block of w x h pixels from the utility library (cleared).
proc newBuffer {w h} {
    lumo::malloc_buffer [expr {$w * $h * 4}]
}

# A new drawing object attached to a cleared w x h buffer (stride 4 * w):
# {object buffer}.
proc target {w h} {
    set b [newBuffer $w $h]
    set a [Agg::new_Agg]
    Agg::Agg_attach $a $b $w $h [expr {4 * $w}]
    list $a $b
}

# Deletes a target's object and frees its buffer.
proc release {a b} {
    Agg::delete_Agg $a
    lumo::free_buffer $b
}

# The text of a UTF-8 file.
proc readUtf8 {path} {
    set f [open $path]
    fconfigure $f -encoding utf-8
    set text [read $f]
    close $f
    return $text
}

# The bytes {blue green red alpha} of pixel (x, y) of a top-down buffer of
# width w (stride 4 * w).
proc pixel {buf w x y} {
    vtest::peek $buf [expr {($y * $w + $x) * 4}] 4
}

# Every pixel of a w x h buffer, row by row, as {b g r a} lists.
proc allPixels {buf w h} {
    set bytes [vtest::peek $buf 0 [expr {$w * $h * 4}]]
    set out {}
    for {set i 0} {$i < [llength $bytes]} {incr i 4} {
        lappend out [lrange $bytes $i [expr {$i + 3}]]
    }
    return $out
}

# The distinct pixels of a buffer, with how often each occurs.
proc pixelCounts {buf w h} {
    set counts [dict create]
    foreach p [allPixels $buf $w $h] { dict incr counts $p }
    return $counts
}

# Runs script in a tclsh process of its own that has loaded the three
# packages, and returns {status output}: status is 0, the exit code, or the
# signal name when the process was killed (a crash). Extra sanitizer
# options (name=value:...) go to the child only. With seconds above 0 the
# child is stopped after that long, and the status is then 124.
proc inChild {script {asanOptions {}} {seconds 0}} {
    set prelude "package require vellum 0.0\npackage require photolink 0.0\npackage require vtest 0.0\n"
    append prelude [list proc addressPointer [info args addressPointer] [info body addressPointer]]\n
    childProcess $prelude$script $asanOptions $seconds
}

# The same without loading anything: the child finds the packages of this
# build on its auto_path.
proc childProcess {script {asanOptions {}} {seconds 0}} {
    set prelude [list set auto_path [linsert $::auto_path 0 $::env(VELLUM_BUILD)]]\n
    # Tk would keep a child that ends its script waiting for events.
    set file [makeFile "$prelude$script\nexit 0" child[pid].tcl]
    set saved [array get ::env ASAN_OPTIONS]
    if {$asanOptions ne "" && [info exists ::env(ASAN_OPTIONS)]} {
        append ::env(ASAN_OPTIONS) :$asanOptions
    }
    set status 0
    set limit [expr {$seconds > 0 ? [list timeout -k 5 $seconds] : {}}]
    if {[catch {exec {*}$limit [info nameofexecutable] $file 2>@1} out opts]} {
        lassign [dict get $opts -errorcode] kind pid code
        set status [expr {$kind in {CHILDSTATUS CHILDKILLED} ? $code : $kind}]
    }
    array unset ::env ASAN_OPTIONS
    array set ::env $saved
    removeFile $file
    list $status [string trim $out]
}

# The pointer string of type (e.g. unsigned_char) for an integer address.
proc addressPointer {address type} {
    set hex ""
    for {set i 0} {$i < $::tcl_platform(pointerSize)} {incr i} {
        append hex [format %02x [expr {($address >> (8 * $i)) & 255}]]
    }
    return _${hex}_p_$type
}
