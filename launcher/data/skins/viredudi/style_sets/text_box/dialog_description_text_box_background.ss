# A description holding the keyboard focus shows a ring of the active
# colour, the accent, over its edge: 4.65:1 against the white card it lies
# on, as the buttons' ring and a focused link stand out. The gaps keep the
# text off the ring, the accents over the first line's capitals too.
name
	DIALOG_DESCRIPTION_TEXT_BOX_BACKGROUND
image_filename
	
image_path
	$HERE
active_colour
	#FF2F6FE4
border_left_gap
	1
border_right_gap
	1
border_top_gap
	1
border_bottom_gap
	1
