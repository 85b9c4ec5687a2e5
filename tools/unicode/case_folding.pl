#!/usr/bin/perl
# Writes core/text/CaseFoldingTable.inc: the Basic Multilingual Plane's
# simple case folding (Unicode's C and S mappings), as {from, to} pairs in
# order, from Perl's own copy of the Unicode database.
#   perl tools/unicode/case_folding.pl > core/text/CaseFoldingTable.inc
use strict;
use warnings;
use Unicode::UCD qw(casefold);

my @pairs;
for my $code (0 .. 0xFFFF) {
    next if $code >= 0xD800 && $code <= 0xDFFF;
    my $fold = casefold($code) or next;
    my $simple = $fold->{simple};
    next if !defined $simple || $simple eq '' || $simple =~ / /;
    my $to = hex $simple;
    next if $to == $code || $to > 0xFFFF;
    push @pairs, sprintf('{0x%04X, 0x%04X}', $code, $to);
}
print "// Made by tools/unicode/case_folding.pl from Unicode ", Unicode::UCD::UnicodeVersion(), "; do not edit.\n";
while (my @line = splice @pairs, 0, 5) {
    print join(', ', @line), ",\n";
}
