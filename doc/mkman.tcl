# Makes a manual page (nroff, man macros) from one of the Markdown references
# in doc/src/ (the page goes to doc/man/), so that the two forms of the
# reference never drift apart:
#
#   tclsh doc/mkman.tcl doc/src/vellum.md doc/man/vellum.n
#
# The Markdown keeps to a small form: "# name(n) -- title" on the first line,
# "##" sections, "###" subsections, "####" entries (one per command or
# option, rendered as a tagged paragraph), paragraphs, "- " bullets at
# section level, and ``` code blocks. Inline `code` becomes bold, *text*
# italic.

proc inline {text} {
    set text [string map {\\ \\e} $text]
    # Links keep their text.
    regsub -all {\[([^\]]+)\]\([^)]+\)} $text {\1} text
    # Code spans first, set aside so that their asterisks are not emphasis.
    set spans {}
    while {[regexp -indices {`([^`]+)`} $text whole inner]} {
        lappend spans [string range $text {*}$inner]
        set text [string replace $text {*}$whole "\x02[expr {[llength $spans] - 1}]\x03"]
    }
    regsub -all {\*\*([^*]+)\*\*} $text "\x01B\\1\x01R" text
    regsub -all {\*([^*\s][^*]*)\*} $text "\x01I\\1\x01R" text
    while {[regexp {\x02(\d+)\x03} $text whole n]} {
        set text [string map [list $whole "\x01B[lindex $spans $n]\x01R"] $text]
    }
    set text [string map [list - \\- \x01B \\fB \x01I \\fI \x01R \\fR] $text]
    return $text
}

# A line of running text: a leading dot or quote would read as a request.
proc textLine {line} {
    set line [inline $line]
    if {[string index $line 0] in {. '}} { set line "\\&$line" }
    return $line
}

proc codeLine {line} {
    set line [string map {\\ \\e} $line]
    if {[string index $line 0] in {. '}} { set line "\\&$line" }
    return $line
}

# The cells of a table row "| a | b |", markup read; a bar inside a code
# span belongs to the cell.
proc tableCells {line} {
    set cells {}
    set cell ""
    set code 0
    foreach ch [split [string range [string trim $line] 1 end-1] ""] {
        if {$ch eq "`"} { set code [expr {!$code}] }
        if {$ch eq "|" && !$code} {
            lappend cells [inline [string trim $cell]]
            set cell ""
        } else {
            append cell $ch
        }
    }
    lappend cells [inline [string trim $cell]]
}

# A table for tbl: the header in bold, every cell a text block so that long
# cells wrap, the last column taking the width that is left.
proc tableLines {rows} {
    set n [llength [lindex $rows 0]]
    set out [list .TS "tab(\t);"]
    lappend out "[string repeat {lB } [expr {$n - 1}]]lBx" "[string repeat {l } [expr {$n - 1}]]lx."
    set first 1
    foreach row $rows {
        set cells {}
        foreach cell $row { lappend cells "T{\n$cell\nT}" }
        lappend out [join $cells \t]
        if {$first} { lappend out _; set first 0 }
    }
    lappend out .TE
    return $out
}

proc convert {lines} {
    set out {}
    set first [lindex $lines 0]
    if {![regexp {^# (\w+)\((\w+)\) -- (.*)$} $first -> name section title]} {
        error "first line must be \"# name(n) -- title\": $first"
    }
    # Pages with tables say so on their first line, for man's tbl.
    if {[lsearch -regexp $lines {^\|}] >= 0} { lappend out {'\" t} }
    lappend out ".TH $name $section 0.0 Vellum \"[inline $title]\"" ".ad l" ".nh"
    set inItem 0
    set inCode 0
    # The paragraph or bullet being gathered: its lines are joined before
    # inline markup is read, so markup may span lines.
    set para {}
    set paraKind ""
    set gap ""
    set tagged 0
    set table {}
    foreach line [concat [lrange $lines 1 end] {{}}] {
        if {$inCode} {
            if {[string match "```*" $line]} {
                lappend out .fi .RE
                set inCode 0
                set gap [expr {$inItem ? ".IP" : ".PP"}]
            } else {
                lappend out [codeLine $line]
            }
            continue
        }
        if {[string index $line 0] eq "|"} {
            # A table row; the row of dashes under the header is no row.
            if {![regexp {^\|[-| :]+\|$} $line]} { lappend table [tableCells $line] }
            continue
        } elseif {[llength $table]} {
            lappend out {*}[tableLines $table] [expr {$inItem ? ".IP" : ".PP"}]
            set table {}
        }
        if {[string trim $line] ne ""} { set tagged 0 }
        set bullet [regexp {^- (.*)$} $line -> rest]
        set heading [regexp {^#{2,4} } $line]
        set code [string match "```*" $line]
        if {$para ne "" && ($bullet || $heading || $code || [string trim $line] eq "")} {
            if {$paraKind eq "bullet"} {
                lappend out ".IP \\(bu 2"
            } elseif {$gap ne ""} {
                lappend out $gap
            }
            lappend out [textLine [join $para " "]]
            set para {}
            set gap ""
        }
        if {$code} {
            lappend out [expr {$inItem ? ".IP" : ".PP"}] .RS .nf
            set inCode 1
            set gap ""
        } elseif {[regexp {^## (.*)$} $line -> h]} {
            lappend out ".SH \"[string toupper [inline $h]]\""
            set inItem 0; set gap ""
        } elseif {[regexp {^### (.*)$} $line -> h]} {
            lappend out ".SS \"[inline $h]\""
            set inItem 0; set gap ""
        } elseif {[regexp {^#### (.*)$} $line -> h]} {
            lappend out .TP [inline $h]
            set inItem 1; set gap ""; set tagged 1
            continue
        } elseif {[string trim $line] eq ""} {
            if {$gap eq "" && !$tagged} {
                set gap [expr {$inItem ? ".IP" : ".PP"}]
            }
        } elseif {$bullet} {
            set para [list $rest]
            set paraKind bullet
        } else {
            if {$para eq ""} { set paraKind text }
            lappend para [string trim $line]
        }
    }
    return [join $out \n]\n
}

lassign $argv from to
set f [open $from]
fconfigure $f -encoding utf-8
set lines [split [string trimright [read $f] \n] \n]
close $f
set text [convert $lines]
if {$to eq ""} {
    puts -nonewline $text
} else {
    set f [open $to w]
    fconfigure $f -encoding utf-8
    puts -nonewline $f $text
    close $f
}
